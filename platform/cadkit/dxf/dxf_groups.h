// The groups of a DXF file as the kit's DXF loader reads them, from the ASCII form (a
// code line and a value line each) or the binary form (the sentinel "AutoCAD Binary
// DXF", then a code of one byte (R12, 255 escaping a two-byte code) or two bytes, and a
// value typed by its code: strings end with a zero byte, numbers are little-endian,
// binary chunks carry a length byte). Binary values are handed on as the text an ASCII
// file would hold, so that everything above this reader sees one form.
//
// Where a group stands is a line number in ASCII files and a byte offset in binary
// ones; where() turns it into words for messages.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace cadkit_dxf {

struct Group {
    int code = 0;
    std::string_view value;
    int at = 0;  // line of the code line, or byte offset of the group
};

// A record that cannot be read as it stands (a value that does not parse, counts that
// disagree with the data): the record is left out, the rest of the file is read.
struct Bad {
    int at;
    std::string what;
};

// The data ends before the structure does: what was read before stays.
struct Cut {
    int at;
    std::string what;
};

// The first bytes of a binary DXF file.
inline constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

class GroupReader {
public:
    // data must outlive the reader. Binary data is decoded at once; a binary file that
    // ends inside a group, or holds a group code that is none, keeps the groups before
    // it, and the next group after them is a cut (see next).
    explicit GroupReader(std::string_view data);

    bool binary() const { return binary_; }
    // The next group; false at the end of the data. A group code line that is no number
    // throws OdError (the file's structure is broken), or Cut when it is the last line;
    // a code without its value throws Cut.
    bool next(Group &g);
    void unread(const Group &g);
    // "line 12" or "byte 3456".
    std::string where(int at) const;
    // Where the data ends (the line after the last, or the size of the data).
    int end() const { return binary_ ? static_cast<int>(data_.size()) : line_ + 1; }

private:
    bool readLine(std::string_view &out);
    void decodeBinary();

    std::string_view data_;
    bool binary_ = false;
    size_t pos_ = 0;
    int line_ = 0;
    Group peek_{};
    bool peeked_ = false;
    // Binary: the decoded groups, their values' texts, and where decoding stopped early.
    std::vector<Group> groups_;
    std::deque<std::string> texts_;
    size_t next_ = 0;
    int binaryCut_ = -1;         // where decoding stopped early
    std::string binaryCutWhat_;  // and why
};

std::string_view trim(std::string_view s);
// The value as a finite number, an integer (written "1.0" by some programs) or a
// hexadecimal handle; anything else throws Bad naming the group.
double toDouble(const GroupReader &in, const Group &g);
long long toInt(const GroupReader &in, const Group &g);
uint64_t toHandle(const GroupReader &in, const Group &g);
inline int clampInt(long long v) {
    return v > 2147483647LL ? 2147483647 : v < -2147483647LL ? -2147483647 : static_cast<int>(v);
}

}  // namespace cadkit_dxf
