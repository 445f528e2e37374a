// Text in a code page that a file names (a .cpg file, a "Charset" line, a drawing's
// $DWGCODEPAGE, a TEGNSETT line), brought into the ANSI page.
//
// The module's own pages (ANSI 1252, OEM 865) and UTF-8 go through our tables; any
// other page a file names goes through iconv, which is the only place the module
// depends on the C library's character sets. A letter the ANSI page cannot hold
// becomes '?' and is counted, so that a reader can say once per file how many were
// replaced instead of changing them without a word.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

class CpNamedDecoder {
public:
    CpNamedDecoder();
    ~CpNamedDecoder();
    CpNamedDecoder(const CpNamedDecoder &) = delete;
    CpNamedDecoder &operator=(const CpNamedDecoder &) = delete;

    // Chooses the page by the name a file gives: "1252", "CP1252", "windows-1252",
    // "ANSI_1252", "UTF-8", "CP865", "ISO-8859-10", "ISO8859-10", "8859-1", "latin1" ...
    // Case and the separators ' ', '-', '_' between the parts do not matter. False (and
    // the decoder keeps its page) when neither our tables nor iconv know the name.
    bool open(std::string_view name);
    // The page's canonical name as chosen ("CP1252", "CP865", "UTF-8", or the iconv
    // name used), for messages.
    const std::string &name() const { return name_; }
    // True when the page is the ANSI page itself (decoding copies bytes through).
    bool isAnsi() const;

    // The bytes of text in the chosen page, as ANSI. Letters the ANSI page lacks (and
    // invalid sequences) become '?', counted in lost(); an input '?' is not counted.
    std::string toAnsi(std::string_view text);
    // The same bytes as Unicode code points, for a caller that keeps wide text: only
    // invalid sequences become '?' (counted in lost()).
    std::u32string toUnicode(std::string_view text);
    // Letters replaced by '?' since open() (or resetLost()).
    size_t lost() const { return lost_; }
    void resetLost() { lost_ = 0; }

private:
    struct Iconv;
    enum class Kind { Ansi, Oem, Utf8, Iconv };
    Kind kind_ = Kind::Ansi;
    std::string name_{"CP1252"};
    std::unique_ptr<Iconv> iconv_;
    size_t lost_ = 0;
};

// ANSI text of UTF-8 text, with the letters the ANSI page lacks counted into lost.
std::string strCpUtf8ToAnsiCounted(std::string_view utf8, size_t &lost);
