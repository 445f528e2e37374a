// DGN version 7 files: numbers, elements as stored, their checks and their linkages.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "base/num.h"
#include "base/path.h"
#include "formats/cadgis/dgn7/dgn7.h"

namespace {

// Reads up to n bytes at offset; the count read (short only at the end of the file or
// on an error).
size_t readAt(int fd, int64_t offset, uint8_t *buffer, size_t n) {
    size_t done = 0;
    // pread may deliver fewer bytes than asked for, so the loop goes on until n are there, the
    // file ends or an error comes.
    while (done < n) {
        const ssize_t got = ::pread(fd, buffer + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) vPathNoteReadFailure(errno);  // the road tells it from the end
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    return done;
}

uint32_t le32(const uint8_t *p) {
    // Widened before shifting: as a plain int, a top byte of 0x80 or more would be shifted into
    // the sign bit.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// User linkages (first word 0x1007 without bit 15) are eight words; DMRS linkages (first
// word 0) four.
constexpr uint16_t kUserLinkage = 0x1007;
constexpr size_t kUserLinkageSize = 16;
constexpr size_t kDmrsLinkageSize = 8;

bool isDatabaseLinkage(uint16_t id) {
    switch (id) {
    case 0x1971:
    case 0x3848:
    case 0x4F58:
    case 0x5E62:
    case 0x6091:
    case 0x71FB:
        return true;
    default:
        return false;
    }
}

void add(AttributeList *list, const char *name, int32_t value) {
    boAttrListAdd(list, name, sNumIntToStr(value), 1);
}

// The values of one user linkage that starts at p.
void addUserLinkage(const uint8_t *p, int *databaseLinkages, AttributeList *list) {
    const uint16_t id = wDgn7Word(p + 2);
    if (isDatabaseLinkage(id)) {
        std::string catalog = "mscatalog";
        std::string link = "mslink";
        // The counter runs over one element's linkages: the first database linkage finds 0 and
        // gets the plain names, the second finds 1 and gives mscatalog1 and mslink1.
        if (*databaseLinkages > 0) {
            catalog += sNumIntToStr(*databaseLinkages);
            link += sNumIntToStr(*databaseLinkages);
        }
        ++*databaseLinkages;
        // Taken as signed, so a stored 0xFFFF is listed as -1.
        add(list, catalog.c_str(), static_cast<int16_t>(wDgn7Word(p + 6)));
        add(list, link.c_str(), static_cast<int32_t>(le32(p + 8)));
    } else if (id == 0x20) {
        // The low word comes first here, unlike the integers iDgn7Int32 reads.
        add(list, "mslink_frame", static_cast<int32_t>(wDgn7Word(p + 4) | static_cast<uint32_t>(wDgn7Word(p + 6)) << 16));
    } else if (id == 0x41) {
        add(list, "FILLCOLOR", p[8]);
    } else if (id == 0x7D2F) {
        add(list, "ASSOC_ID", static_cast<int32_t>(le32(p + 4)));
    }
}

void addDmrsLinkage(const uint8_t *p, AttributeList *list) {
    add(list, "entitynum", wDgn7Word(p + 2));
    // With all four bytes zero only entitynum is added. Otherwise bytes 01 00 02 00 give 1 + 65536
    // x 2 = 131073.
    if (p[4] || p[5] || p[6] || p[7]) add(list, "mslink", wDgn7Word(p + 4) + 65536 * p[6]);
}

// Walks the element's linkages, adding their values to list when it is given. "" when
// every linkage lies inside the element, else what does not.
std::string walkLinkages(const Dgn7Element &element, AttributeList *list) {
    // Callers must have made sure of the 36 bytes of the display header, as the fields at 30 and
    // 32 are read unchecked.
    const uint8_t *b = element.bytes.data();
    const size_t size = element.bytes.size();
    const int attrIndex = static_cast<int16_t>(wDgn7Word(b + 30));
    if (!(wDgn7Word(b + 32) & kDgn7AttributesPresent) || attrIndex <= 0) return "";
    // The index counts words from byte 32: 2 leads to byte 36, right behind the display header. A
    // position equal to the size is accepted and simply finds no linkage.
    size_t pos = 32 + 2 * static_cast<size_t>(attrIndex);
    if (pos > size) return "has an attribute index (" + std::to_string(attrIndex) + ") past its end";
    int databaseLinkages = 0;
    while (pos + 2 <= size) {
        // Bit 15 is dropped before comparing, so 0x9007 counts as a user linkage just as 0x1007
        // does.
        const uint16_t first = wDgn7Word(b + pos) & 0x7FFF;
        size_t length = 0;
        if (first == kUserLinkage) {
            length = kUserLinkageSize;
        } else if (first == 0) {
            length = kDmrsLinkageSize;
        } else {
            // The length of another kind is not known here, so the next linkage cannot be found;
            // this is an end, not a fault.
            break;
        }
        // Has to come before the values are taken: addUserLinkage reads up to byte 11 of the
        // linkage and addDmrsLinkage up to byte 7, neither checking the size.
        if (pos + length > size)
            return "has a linkage at byte " + std::to_string(pos) + " that runs past its end";
        if (list) {
            if (first == kUserLinkage)
                addUserLinkage(b + pos, &databaseLinkages, list);
            else
                addDmrsLinkage(b + pos, list);
        }
        pos += length;
    }
    return "";
}

// Bytes of one stored point.
size_t pointSize(const Dgn7Reader &reader) {
    return reader.is3d ? 12 : 8;
}

std::string tooShort(size_t need) {
    return "is shorter than its fields (" + std::to_string(need) + " bytes)";
}

// The geometry fields of the element's type; "" when they fit.
std::string geometryFault(const Dgn7Reader &reader, const Dgn7Element &element) {
    const uint8_t *b = element.bytes.data();
    const size_t size = element.bytes.size();
    switch (element.type) {
    case kDgn7Line:
        if (size < kDgn7DisplayEnd + 2 * pointSize(reader)) return tooShort(kDgn7DisplayEnd + 2 * pointSize(reader));
        return "";
    case kDgn7LineString:
    case kDgn7Shape:
    case kDgn7Curve:
    case kDgn7BsplinePole: {
        // The count occupies bytes 36 and 37 and the points start at 38, so the size is tested
        // before the count is read.
        if (size < 38) return tooShort(38);
        const size_t n = wDgn7Word(b + 36);
        if (n > kDgn7MaxVertices) return "claims " + std::to_string(n) + " vertices, more than 101";
        // Three vertices need 38 + 3 x 8 = 62 bytes in a 2D file and 38 + 3 x 12 = 74 in a 3D one.
        if (38 + n * pointSize(reader) > size)
            return "claims " + std::to_string(n) + " vertices but has room for " +
                   std::to_string((size - 38) / pointSize(reader));
        return "";
    }
    case kDgn7ComplexChain:
    case kDgn7ComplexShape:
        return size < 40 ? tooShort(40) : "";
    // 3D files keep a quaternion (four 32-bit values) where 2D files keep one angle,
    // and a third coordinate.
    case kDgn7Ellipse: {
        // The 20 bytes more in 3D are three further 32-bit rotation values (12) and one further
        // coordinate of 8 bytes; the arc below differs by the same amount.
        const size_t need = reader.is3d ? 92 : 72;
        return size < need ? tooShort(need) : "";
    }
    case kDgn7Arc: {
        const size_t need = reader.is3d ? 100 : 80;
        return size < need ? tooShort(need) : "";
    }
    case kDgn7Text: {
        // Where the characters begin. Their count is the single byte two before that, 58 in 2D and
        // 74 in 3D, hence the size test first.
        const size_t start = reader.is3d ? 76 : 60;
        if (size < start) return tooShort(start);
        const size_t n = b[start - 2];
        if (start + n > size)
            return "claims " + std::to_string(n) + " characters but has room for " + std::to_string(size - start);
        return "";
    }
    // Types without a case here pass unchecked, so an empty result says nothing about their
    // fields.
    default:
        return "";
    }
}

}  // namespace

int32_t iDgn7SwapWords(uint32_t littleEndian) {
    // Bytes 01 00 02 00 load as 0x00020001 and become 0x00010002, which is 65538.
    return static_cast<int32_t>(littleEndian << 16 | littleEndian >> 16);
}

int32_t iDgn7Int32(const uint8_t *p) {
    return iDgn7SwapWords(le32(p));
}

void vDgn7VaxToIeee(const uint8_t *vax, double *value) {
    uint64_t bits = 0;
    // Each word is little-endian in itself, but the first one ends up on top, bringing sign and
    // exponent to the high bits.
    for (int i = 0; i < 4; ++i) bits = bits << 16 | wDgn7Word(vax + 2 * i);
    const uint64_t sign = bits & (uint64_t{1} << 63);
    const uint64_t exponent = (bits >> 55) & 0xFF;
    if (exponent == 0) {
        *value = 0;
        return;
    }
    // 55 mantissa bits become 52; any bit shifted out sets the lowest one.
    const uint64_t mantissa = bits & ((uint64_t{1} << 55) - 1);
    const uint64_t jam = (mantissa & 7) ? 1 : 0;
    // A stored 1.0 has the exponent 129, and 129 + 894 = 1023 is the IEEE exponent of 1.0.
    // Exponents 1 to 255 become 895 to 1149, so the result is always a normal double. The jammed
    // bit is or-ed in, not added, and cannot carry into the exponent.
    const uint64_t ieee = sign | (exponent + 894) << 52 | (mantissa >> 3) | jam;
    std::memcpy(value, &ieee, sizeof ieee);
}

int iDgn7ReadElement(const Dgn7Reader &reader, int64_t offset, Dgn7Element *element) {
    uint8_t head[kDgn7HeaderSize];
    const size_t got = readAt(reader.fd, offset, head, sizeof head);
    // Bytes that are neither a whole header nor the end mark: the file was cut there.
    if (got < 2) return got == 0 ? 0 : -1;
    const uint16_t word0 = wDgn7Word(head);
    // Tested before the header's length, since the end mark may be the last two bytes of the file.
    if (word0 == kDgn7EndOfDesign) return 0;
    // Only offset and bytes are set for a cut header; type, level and flags keep what the element
    // held before.
    if (got < sizeof head) {
        element->offset = offset;
        element->bytes.assign(head, head + got);
        return -1;
    }
    element->offset = offset;
    element->level = word0 & 0x3F;
    element->complex = (word0 & 0x80) != 0;
    element->type = (word0 >> 8) & 0x7F;
    element->deleted = (word0 & 0x8000) != 0;
    // Between 4 and 131074 bytes, as the count is one unsigned word.
    const size_t size = 4 + 2 * static_cast<size_t>(wDgn7Word(head + 2));
    element->bytes.resize(size);
    // An element may claim less than a whole header. It still counts as read, and its bytes stop
    // at the claimed size because the rest of head belongs to what follows; users must check the
    // size before taking fields.
    if (size <= sizeof head) {
        std::memcpy(element->bytes.data(), head, size);
        return 1;
    }
    std::memcpy(element->bytes.data(), head, sizeof head);
    const size_t rest = size - sizeof head;
    // On failure bytes keeps the full claimed size, though its tail did not come from the file.
    if (readAt(reader.fd, offset + static_cast<int64_t>(sizeof head), element->bytes.data() + sizeof head, rest) <
        rest) {
        return -1;
    }
    return 1;
}

std::string strDgn7ElementFault(const Dgn7Reader &reader, const Dgn7Element &element, int checks) {
    // Comes first whatever checks asks for, because both checks below rely on these 36 bytes.
    if (element.bytes.size() < kDgn7DisplayEnd) return "is shorter than its display header";
    if (checks & kDgn7CheckGeometry) {
        std::string fault = geometryFault(reader, element);
        if (!fault.empty()) return fault;
    }
    return (checks & kDgn7CheckLinkages) ? walkLinkages(element, nullptr) : "";
}

void vDgn7ReadLinkage(Dgn7Reader *reader, AttributeList *list, int level) {
    const Dgn7Element &element = reader->element;
    if (element.bytes.size() < kDgn7DisplayEnd) return;
    const uint16_t symbology = wDgn7Word(element.bytes.data() + 34);
    // A symbology of 0x032A gives STYLE 2, WEIGHT 5 and COLOR 3.
    add(list, "STYLE", symbology & 0x7);
    add(list, "WEIGHT", (symbology >> 3) & 0x1F);
    add(list, "COLOR", symbology >> 8);
    // The level is the caller's, not the one stored in the element.
    add(list, "LAYER", level);
    // The fault text is dropped: values of linkages before one that runs past the end stay in the
    // list.
    walkLinkages(element, list);
}

Dgn7Reader *pDgn7FileOpen(const char *path) {
    if (!path) return nullptr;
    // The deleter frees the reader when the open fails or copying the path throws; after release
    // the caller owns it and must pass it to vDgn7FileFree.
    std::unique_ptr<Dgn7Reader, void (*)(Dgn7Reader *)> reader(new (std::nothrow) Dgn7Reader, vDgn7FileFree);
    if (!reader) return nullptr;
    reader->path = path;
    reader->fd = ::open(path, O_RDONLY | O_CLOEXEC);
    return reader->fd >= 0 ? reader.release() : nullptr;
}

void vDgn7FileFree(Dgn7Reader *reader) {
    if (!reader) return;
    // The descriptor is still negative when the open failed, and then there is nothing to close.
    if (reader->fd >= 0) ::close(reader->fd);
    delete reader;
}
