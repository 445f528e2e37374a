// DXF texts into Windows-1252: the file's encoding, the "\U+XXXX" escapes, the control
// codes ("%%d") and the MTEXT formatting codes.
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/cpnamed.h"
#include "formats/cadgis/dxf/dxf_read.h"

namespace {

int hexDigit(char32_t c) {
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// The characters of raw: UTF-8 sequences, bytes of the file's code page or
// Windows-1252 bytes, then every "\U+XXXX" (four hexadecimal digits) made the one
// character it names.
std::u32string decode(std::string_view raw, DxfTextCodec &codec) {
    std::u32string chars;
    chars.reserve(raw.size());
    if (codec.utf8) {
        for (size_t pos = 0; pos < raw.size();) chars.push_back(uCpUtf8Decode(raw, pos));
    } else if (codec.page) {
        const size_t before = codec.page->lost();
        chars = codec.page->toUnicode(raw);
        codec.lost += codec.page->lost() - before;
    } else {
        for (char c : raw) chars.push_back(uCpToUnicode(CodePage::Ansi, static_cast<unsigned char>(c)));
    }
    std::u32string out;
    out.reserve(chars.size());
    for (size_t i = 0; i < chars.size(); ++i) {
        if (chars[i] == '\\' && i + 6 < chars.size() && chars[i + 1] == 'U' && chars[i + 2] == '+') {
            int code = 0;
            bool ok = true;
            for (size_t k = 3; k < 7 && ok; ++k) {
                const int d = hexDigit(chars[i + k]);
                ok = d >= 0;
                code = code * 16 + d;
            }
            if (ok) {
                out.push_back(static_cast<char32_t>(code));
                i += 6;
                continue;
            }
        }
        out.push_back(chars[i]);
    }
    return out;
}

// "%%d", "%%p" and "%%c" as the degree, plus-minus and diameter signs; the "%%u",
// "%%o" and "%%k" switches (underline, overline, strike-through) removed.
std::u32string withControlCodes(const std::u32string &in) {
    std::u32string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && in[i + 1] == '%') {
            switch (in[i + 2]) {
            case 'd': case 'D': out.push_back(U'\u00B0'); i += 2; continue;
            case 'p': case 'P': out.push_back(U'\u00B1'); i += 2; continue;
            case 'c': case 'C': out.push_back(U'\u2300'); i += 2; continue;
            case 'u': case 'U': case 'o': case 'O': case 'k': case 'K': i += 2; continue;
            default: break;
            }
        }
        out.push_back(in[i]);
    }
    return out;
}

// Windows-1252 text: the diameter sign, which the page lacks, as its nearest letter
// (O with stroke); other letters it lacks as '?', counted.
std::string toAnsi(const std::u32string &chars, DxfTextCodec &codec) {
    std::string out;
    out.reserve(chars.size());
    for (char32_t c : chars) {
        if (c == U'\u2300') {
            out.push_back('\xD8');
            ++codec.diameters;
            continue;
        }
        const unsigned char b = cCpFromUnicode(CodePage::Ansi, c);
        if (b == '?' && c != '?') ++codec.lost;
        out.push_back(static_cast<char>(b));
    }
    return out;
}

bool isLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

std::string strDxfToAnsi(std::string_view raw, DxfTextCodec &codec) {
    return toAnsi(decode(raw, codec), codec);
}

std::string strDxfTextToAnsi(std::string_view raw, DxfTextCodec &codec) {
    return toAnsi(withControlCodes(decode(raw, codec)), codec);
}

std::string strDxfToAnsi(std::string_view raw, bool utf8) {
    DxfTextCodec codec;
    codec.utf8 = utf8;
    return strDxfToAnsi(raw, codec);
}

std::string strDxfMTextPlain(std::string_view raw, bool utf8) {
    DxfTextCodec codec;
    codec.utf8 = utf8;
    return strDxfMTextPlain(raw, codec);
}

std::string strDxfMTextPlain(std::string_view raw, DxfTextCodec &codec) {
    const std::u32string in = withControlCodes(decode(raw, codec));
    std::u32string out;
    out.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
        const char32_t c = in[i];
        if (c == '{' || c == '}') {
            ++i;
            continue;
        }
        if (c != '\\') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= in.size()) break;  // a backslash at the very end ends the text
        const char32_t code = in[i + 1];
        switch (code) {
            case 'P':  // paragraph
            case 'N':  // column break
                out += U"\r\n";
                i += 2;
                break;
            case '~':  // non-breaking space
                out.push_back(' ');
                i += 2;
                break;
            case 'A': case 'C': case 'c': case 'F': case 'f': case 'H':
            case 'Q': case 'T': case 'W': case 'p': {
                // Codes with an argument up to ";": alignment, colour, font, height,
                // obliquing, tracking, width, paragraph. Without the ";" the rest is
                // no text.
                const size_t end = in.find(U';', i + 2);
                i = end == std::u32string::npos ? in.size() : end + 1;
                break;
            }
            case 'S': {
                // Stacked text "\Supper/lower;" (also "^" and "#"): the text itself,
                // escaped characters taken as they are.
                size_t k = i + 2;
                while (k < in.size() && in[k] != ';') {
                    if (in[k] == '\\' && k + 1 < in.size()) ++k;
                    out.push_back(in[k]);
                    ++k;
                }
                i = k + 1;
                break;
            }
            default:
                // "\L", "\O", "\K" and their ends, and any other letter: the code
                // vanishes. A backslash before anything else keeps that character
                // ("\\", "\{", "\}").
                if (!isLetter(code)) out.push_back(code);
                i += 2;
                break;
        }
    }
    return toAnsi(out, codec);
}
