// The SOSI head: character-set detection and the ".HODE" group.
#include "formats/survey/sosi/sosi_head.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "base/codepage.h"
#include "base/geom/geom.h"
#include "base/log.h"
#include "base/str.h"
#include "formats/survey/common/survey_io.h"

namespace {

// Lines the guess looks at; a TEGNSETT line is also looked for further while the head
// lasts, up to kHeadScanMax lines (a head that long is no head).
constexpr int kCharsetScanLines = 200;
constexpr int kHeadScanMax = 100000;
// Keywords with bytes from 0x80 kept for the vote between the named set and UTF-8.
constexpr size_t kVoteKeywords = 64;

// Reads count decimals from the value; false unless all of them are finite numbers.
bool readNumbers(const std::string &value, double *out, int count) {
    // The scan moves this view past each number it reads, which is how the second call finds the
    // second number. If the second one fails, out[0] has already been overwritten, so callers use
    // the array only after a true result.
    std::string_view text(value);
    for (int i = 0; i < count; ++i) {
        if (!boSurveyScanDbl(text, &out[i])) return false;
    }
    return true;
}

bool highBytes(std::string_view text) {
    for (char c : text) {
        // Where char is signed, a byte such as 0xF8 is negative and would never reach 0x80 without
        // the cast.
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Whether the bytes are valid UTF-8, and whether they hold a letter of more than one
// byte, over every line shown.
struct Utf8Check {
    bool valid = true;
    bool multi = false;
    void add(std::string_view text) {
        size_t pos = 0;
        while (valid && pos < text.size()) {
            if (static_cast<unsigned char>(text[pos]) < 0x80) {
                ++pos;
                continue;
            }
            const size_t at = pos;
            const uint32_t cp = uCpUtf8Decode(text, pos);
            // The decoder answers bad bytes with U+FFFD, but a text may also hold that character
            // itself, as EF BF BD. Only the first case makes the text invalid.
            if (cp == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD") valid = false;
            multi = true;
        }
    }
};

// The keyword of a line that begins with dots (from the dots to the first blank).
std::string_view keywordOf(std::string_view line) {
    // "...ENHET 0.01" gives "ENHET", and a line without leading dots gives an empty view. The
    // result points into the caller's line and is valid only while that line is unchanged.
    size_t i = 0;
    while (i < line.size() && line[i] == '.') ++i;
    if (i == 0) return {};
    size_t end = i;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    return line.substr(i, end - i);
}

bool isKeywordIn(SosiCharsetDecoder &decoder, std::string_view keyword) {
    // convert changes its argument in place, so it works on a copy and the same raw bytes can be
    // tried in another set.
    std::string text(keyword);
    decoder.convert(text);
    return iSosiKeywordCode(text.c_str()) >= 0;
}

// Settles the character set in this order: a known TEGNSETT, a byte order mark, valid UTF-8 with
// multi-byte letters, then telltale single bytes. It works on undecoded lines and leaves the
// reader further on, so vSosiLinesStart must rewind before the head is read.
void detectCharset(TextReader *reader, SosiHead *head, int warn) {
    int declared = -1;
    std::string declaredName;
    bool bom = false;
    int guess = -1;
    Utf8Check utf8;
    std::vector<std::string> keywords;
    bool inHead = true;
    std::string line;
    for (int n = 0; n < kHeadScanMax && (n < kCharsetScanLines || inHead); ++n) {
        bool cut = false;
        if (!boSosiReadRawLine(reader, line, &cut)) break;
        if (n == 0) {
            if (const SosiBom *mark = pSosiBomFind(line)) {
                bom = true;
                vSosiBomStrip(mark, line);
            }
        }
        // A name that iSosiCharsetCode does not know leaves declared negative, so a later TEGNSETT
        // line is still looked at and the guess applies if none is known.
        if (declared < 0 && line.compare(0, 10, "..TEGNSETT") == 0) {
            const size_t blank = line.find_first_of(" \t");
            std::string value = blank == std::string::npos ? "" : line.substr(blank);
            vSosiCleanLine(value);
            while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
            // Quotes are removed only as a matching pair around the value; a lone quote stays part
            // of the name.
            if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
                value = value.substr(1, value.size() - 2);
            }
            declared = iSosiCharsetCode(value.c_str());
            declaredName = value;
        }
        // One dot followed by something else marks a level-1 group, and any but HODE ends the
        // head. After that the loop runs on only to fill up the 200 lines.
        if (line.size() > 1 && line[0] == '.' && line[1] != '.' && keywordOf(line) != "HODE") inHead = false;
        if (n >= kCharsetScanLines) continue;
        utf8.add(line);
        const std::string_view keyword = keywordOf(line);
        // The raw bytes are kept, since the vote below decodes them once in each set.
        if (keywords.size() < kVoteKeywords && highBytes(keyword)) keywords.emplace_back(keyword);
        if (bom || line.compare(0, 2, "..") != 0) continue;
        // Each hit overwrites guess, so the last telltale byte among the scanned lines decides.
        for (char c : line) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '[') guess = kSosiCharsetDecn7;
            if (byte == 0x9D) guess = kSosiCharsetDosn8;
            if (byte == 0xD8) guess = kSosiCharsetAnsi;
        }
    }
    head->declaredCharset = declaredName;
    if (declared >= 0) {
        head->charset = declared;
        head->charsetName = declaredName;
        if (declared == kSosiCharsetUtf8 || keywords.empty()) return;
        // A single-byte set named over UTF-8 text: its Nordic keywords are keywords only
        // when read as UTF-8.
        SosiCharsetDecoder named, utf8Decoder;
        named.open(declared, declaredName);
        utf8Decoder.open(kSosiCharsetUtf8);
        int asDeclared = 0, asUtf8 = 0;
        for (const std::string &k : keywords) {
            asDeclared += isKeywordIn(named, k);
            asUtf8 += isKeywordIn(utf8Decoder, k);
        }
        // Both conditions are needed: one keyword that reads correctly in the declared set is
        // enough to keep that set. "NØYAKTIGHET" stored as UTF-8 but declared as ANSI has two odd
        // characters in place of the Ø, matches no keyword that way, and counts for UTF-8.
        if (asUtf8 > 0 && asDeclared == 0) {
            head->charset = kSosiCharsetUtf8;
            head->charsetName = "UTF-8";
            head->charsetOverruled = true;
        }
        return;
    }
    const char *name = nullptr;
    // A byte order mark is no guess, so name stays null and nothing is logged. UTF-8 comes before
    // the single-byte guess because a bracket in ordinary text, or a byte inside a multi-byte
    // letter, can set guess too. Plain ASCII without a bracket matches no branch and keeps the
    // initial character set.
    if (bom) {
        head->charset = kSosiCharsetUtf8;
    } else if (utf8.valid && utf8.multi) {
        head->charset = kSosiCharsetUtf8;
        name = "UTF-8";
    } else if (guess >= 0) {
        head->charset = guess;
        name = guess == kSosiCharsetDecn7 ? "DECN7" : guess == kSosiCharsetDosn8 ? "DOSN8" : "ANSI";
    }
    if (name && warn) iLogPrintf("Hlv2conv/SOSI: Could not find TEGNSETT, guessing %s", name);
}

}  // namespace

void vSosiHeadInit(SosiHead *head) {
    *head = SosiHead{};
    // Until corner lines are read, the extent must count as empty and not as a real area.
    vGeoRectSetEmpty(&head->extent);
}

bool boSosiReadRawLine(TextReader *reader, std::string &line, bool *cut) {
    line.clear();
    if (cut) *cut = false;
    // One buffer per thread: every line of a file passes here.
    constexpr size_t kChunk = 65536;
    static thread_local std::vector<char> buffer(kChunk);
    char *chunk = buffer.data();
    bool any = false;
    for (;;) {
        // The result is 0 when the line is complete, 1 when the buffer filled up before the line
        // ended, and 2 at the end of the file. A long line is thus gathered over several rounds,
        // and the part beyond kSosiLineMax is still read, so that the next call starts on the next
        // line.
        const int r = iTextRdReadRaw(reader, chunk, static_cast<int>(kChunk - 1));
        // A last line without a line end has been gathered by now and is still returned; the call
        // after it gives false.
        if (r == 2) return any;
        any = true;
        const size_t n = r == 1 ? kChunk - 1 : strlen(chunk);
        // A NUL byte ends the stored part of the line, as it ends any text.
        if (line.size() < kSosiLineMax) {
            line.append(chunk, std::min(n, kSosiLineMax - line.size()));
        } else if (cut) {
            *cut = true;
        }
        if (r == 0) return true;
    }
}

// Call it after the character set is settled, because the decoder is opened from the head.
// Rewinding brings the byte order mark back, so first is set to have it stripped again.
void vSosiLinesStart(SosiLines &lines, TextReader *reader, const SosiHead &head) {
    vTextRdRewind(reader);
    lines.reader = reader;
    lines.charset.open(head.charset, head.charsetName);
    lines.first = true;
    lines.cut = 0;
    lines.number = 0;
}

// The mark is removed from the raw bytes before decoding, and the cleaning works on decoded text.
// number counts each line read, blank ones included, so it is 1 after the first call.
bool boSosiLinesNext(SosiLines &lines, std::string &line) {
    bool cut = false;
    if (!boSosiReadRawLine(lines.reader, line, &cut)) return false;
    ++lines.number;
    if (cut) ++lines.cut;
    if (lines.first) {
        lines.first = false;
        if (const SosiBom *mark = pSosiBomFind(line)) vSosiBomStrip(mark, line);
    }
    lines.charset.convert(line);
    vSosiCleanLine(line);
    return true;
}

// Reads the file twice from the start, once to settle the character set and once to decode the
// head. The result is 1 when a group other than HODE follows and 0 when the file ends first,
// though head is filled with what was found. Bits are only added to *flags, so the caller must set
// it beforehand.
int boSosiReadHead(TextReader *reader, SosiHead *head, int warn, int *flags) {
    if (!reader || !head) return 0;
    int dummy = 0;
    if (!flags) flags = &dummy;
    vTextRdRewind(reader);
    detectCharset(reader, head, warn);
    SosiLines lines;
    vSosiLinesStart(lines, reader, *head);
    std::string line, keyword, value;
    bool unitRead = false;
    while (boSosiLinesNext(lines, line)) {
        int level = 0;
        const int code = iSosiParseLine(line, &level, keyword, value);
        double numbers[2];
        if (level == 1) {
            if (code != kSosiHode) {
                if (!unitRead) head->unit = 1;
                return 1;
            }
        } else if (level == 2) {
            switch (code) {
            case kSosiNivaa:
                head->level = iSurveyAtoi(value.c_str());
                *flags |= kSosiLevelKnown;
                break;
            case kSosiProdusent:
                head->producer = value;
                break;
            case kSosiKvalitet:
                head->quality = value;
                break;
            case kSosiVersjon:
                head->version = dSurveyAtof(value.c_str());
                // From version 5 on the level is taken as 4 without a line of its own. NIVÅ and
                // this line both set it, so the later of the two in the head wins.
                if (head->version >= 5) {
                    head->level = 4;
                    *flags |= kSosiLevelKnown;
                }
                break;
            default:
                break;
            }
        } else if (level == 3) {
            // Level-3 keywords are taken by name alone, without looking at which level-2 keyword
            // they stand under.
            switch (code) {
            case kSosiEnhet:
                // Zero, negative or unreadable units are ignored. If no usable one comes, unit
                // becomes 1 at the end, which leaves scaled numbers unchanged.
                if (readNumbers(value, numbers, 1) && numbers[0] > 0) {
                    head->unit = numbers[0];
                    unitRead = true;
                    *flags |= kSosiUnitRead;
                }
                break;
            case kSosiOrigoNo:
                if (readNumbers(value, numbers, 2)) {
                    head->origoNorth = numbers[0];
                    head->origoEast = numbers[1];
                    *flags |= kSosiOriginRead;
                }
                break;
            case kSosiKoordsys:
                head->coordSys = iSurveyAtoi(value.c_str());
                break;
            case kSosiVertDatum:
                head->vertDatum = value;
                break;
            case kSosiMinNo:
                if (readNumbers(value, numbers, 2)) {
                    // The file gives north before east, so the first number is y: "100 200" sets
                    // ymin to 100 and xmin to 200.
                    head->extent.ymin = numbers[0];
                    head->extent.xmin = numbers[1];
                }
                break;
            case kSosiMaxNo:
                if (readNumbers(value, numbers, 2)) {
                    head->extent.ymax = numbers[0];
                    head->extent.xmax = numbers[1];
                }
                break;
            default:
                // These two units are told apart by their text, not by a keyword code. They do not
                // set unitRead, so a head with only these still gets the general unit 1.
                if (keyword == "ENHET-H" || keyword == "ENHET-D") {
                    if (readNumbers(value, numbers, 1) && numbers[0] > 0) {
                        (keyword == "ENHET-H" ? head->unitH : head->unitD) = numbers[0];
                    }
                }
                break;
            }
        }
    }
    if (!unitRead) head->unit = 1;
    return 0;
}
