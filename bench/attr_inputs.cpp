/*
 * Writes synthetic map files in four formats from pseudo-random values with a fixed seed per
 * format. The generators open their outputs first, then write the heads, which need no later
 * patching because object counts and extents are known beforehand, and then stream the objects one
 * by one. Three of them fill their attributes through one shared row builder driven by the field
 * table, while the SOSI generator draws its own. A running tally of value bytes is kept beside the
 * output, and the result line is printed only after the counted files have been closed with a size
 * above zero; otherwise the return value is 1.
 */
#include "bench/attr_inputs.h"

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_out.h"

namespace bench {

namespace {

// ---- The rows -------------------------------------------------------------------------

struct FieldDef {
    // Copied into an 11-byte slot of the dBASE field descriptor, so at most 10 characters.
    const char *name;
    char type;  // dBASE: C text, N number, D date
    // Must be at least the longest value the field can get: the padding is computed by an unsigned
    // subtraction.
    int width;
    // For N fields this also picks the kind of value: 0 gives integers, anything else reals.
    int decimals;
    int emptyPercent;  // how often the field is empty
};

constexpr int kFields = 12;
constexpr FieldDef kFieldDefs[kFields] = {
    {"NAME", 'C', 80, 0, 0},       {"DESCR", 'C', 80, 0, 20},    {"OWNER", 'C', 80, 0, 5},
    {"CODE", 'N', 10, 0, 0},       {"CLASS", 'N', 10, 0, 10},    {"COUNT", 'N', 10, 0, 30},
    {"HEIGHT", 'N', 24, 15, 0},    {"AREA", 'N', 24, 15, 15},    {"SCORE", 'N', 24, 15, 40},
    {"SURVEYED", 'D', 8, 0, 0},    {"CHANGED", 'D', 8, 0, 50},   {"REMARK", 'C', 80, 0, 70},
};

const char *const kWords[] = {"north", "field", "road",  "bridge", "survey", "corner", "stone",  "gate",
                              "river", "old",   "new",   "house",  "fence",  "marker", "ditch",  "hill",
                              "lake",  "plot",  "track", "mill",   "church", "school", "farm",   "forest"};

// A text of 10 to 40 characters: words and blanks, cut to its length.
std::string text(Random &random) {
    // below(31) gives 0 to 30, hence 10 to 40.
    const size_t length = 10 + static_cast<size_t>(random.below(31));
    std::string t;
    while (t.size() < length) {
        if (!t.empty()) t += ' ';
        t += kWords[random.below(sizeof kWords / sizeof kWords[0])];
    }
    // The cut may fall inside a word or just after a blank: at length 12, "north field road"
    // becomes "north field ", then "north field x". A blank at the end would be lost in the
    // padding of a dBASE field. The loop stops because a text starts with a letter.
    t.resize(length);
    while (t.back() == ' ') t.back() = 'x';
    return t;
}

std::string number(int64_t v) {
    char b[32];
    snprintf(b, sizeof b, "%" PRId64, v);
    return b;
}

// A real with three decimals, as its digits: "1234.567".
std::string real(Random &random) {
    // Ranges from 0.000 to 99999.999.
    return milli(random.below(100000000));
}

std::string date(Random &random) {
    char b[48];
    // Years run from 1990 to 2024; days stop at 28 so that the date exists in every month.
    snprintf(b, sizeof b, "%04d%02d%02d", 1990 + static_cast<int>(random.below(35)),
             1 + static_cast<int>(random.below(12)), 1 + static_cast<int>(random.below(28)));
    return b;
}

// One row of the twelve fields ("" for an empty one).
void row(Random &random, std::string (&values)[kFields]) {
    for (int i = 0; i < kFields; ++i) {
        const FieldDef &f = kFieldDefs[i];
        // A field with 0 percent draws nothing here, so changing a percentage from or to 0 shifts
        // every later value of the sequence. With 20, the draws 0 to 19 leave the field empty.
        if (f.emptyPercent && random.below(100) < f.emptyPercent) {
            values[i].clear();
        } else if (f.type == 'C') {
            values[i] = text(random);
        } else if (f.type == 'D') {
            values[i] = date(random);
        } else if (f.decimals) {
            values[i] = real(random);
        } else {
            // At most six digits, well within the width of 10.
            values[i] = number(random.below(1000000));
        }
    }
}

// ---- Bytes ----------------------------------------------------------------------------

void le16(std::string &b, uint32_t v) {
    b += static_cast<char>(v & 0xFF);
    b += static_cast<char>((v >> 8) & 0xFF);
}
void le32(std::string &b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
// Shape files mix byte orders: record heads and file lengths are big-endian, the shape type and
// coordinates little-endian.
void be32(std::string &b, uint32_t v) {
    for (int i = 3; i >= 0; --i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void leF64(std::string &b, double v) {
    uint64_t bits;
    // Copying the bits into an integer lets the shifts set the byte order, independent of the
    // host's.
    memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) b += static_cast<char>((bits >> (8 * i)) & 0xFF);
}

// The 100-byte head of a .shp or .shx of points: file length in 16-bit words.
std::string shapeHead(uint32_t words, double minx, double miny, double maxx, double maxy) {
    // Seven big-endian and two little-endian integers make 36 bytes, and eight doubles add 64,
    // which gives the 100 bytes, or 50 words, that the callers count with.
    std::string h;
    be32(h, 9994);
    for (int i = 0; i < 5; ++i) be32(h, 0);
    be32(h, words);
    le32(h, 1000);
    le32(h, 1);  // Point
    leF64(h, minx);
    leF64(h, miny);
    leF64(h, maxx);
    leF64(h, maxy);
    // The Z and M ranges, unused by plain points.
    for (int i = 0; i < 4; ++i) leF64(h, 0);
    return h;
}

bool written(Out &out, long long *bytes) {
    // Closing flushes the buffer and yields the size. Call this once per output: a second close
    // returns 0 and would be reported as a failure.
    const long long n = out.close();
    if (n <= 0) {
        fprintf(stderr, "hvbench: writing the output failed\n");
        return false;
    }
    *bytes += n;
    return true;
}

// PATH with its extension replaced ("a.shp" -> "a.dbf").
std::string sibling(const char *path, const char *ext) {
    std::string p = path;
    const size_t dot = p.rfind('.');
    // A dot followed by a slash belongs to a directory, so "a.b/c" becomes "a.b/c.dbf" and not
    // "a.dbf".
    if (dot != std::string::npos && p.find('/', dot) == std::string::npos) p.resize(dot);
    return p + "." + ext;
}

// The twelve values' bytes as the objects hold them.
long long valueBytes(const std::string (&values)[kFields]) {
    long long n = 0;
    for (const std::string &v : values) n += static_cast<long long>(v.size());
    return n;
}

}  // namespace

int genShapeAttrs(long points, const char *path) {
    Out shp(path), shx(sibling(path, "shx").c_str()), dbf(sibling(path, "dbf").c_str()),
        cpg(sibling(path, "cpg").c_str());
    if (!shp.ok() || !shx.ok() || !dbf.ok() || !cpg.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    Random random{61};
    // The points lie in a 1 km block; the head's box is the block's.
    const double x0 = 597000, y0 = 6643000;
    // In 16-bit words: 8 bytes of record head are 4, and the type with two doubles is 10, so a
    // record takes 28 bytes.
    const uint32_t recordWords = 4 + 10;  // record head and a Point's 20 bytes
    // Three points give 50 + 14 * 3 = 92 words here, and 50 + 4 * 3 = 62 in the index, whose
    // entries take 8 bytes.
    shp.put(shapeHead(50 + recordWords * static_cast<uint32_t>(points), x0, y0, x0 + 1000, y0 + 1000));
    shx.put(shapeHead(50 + 4 * static_cast<uint32_t>(points), x0, y0, x0 + 1000, y0 + 1000));
    // Starts at 1 for the deletion flag before the fields; the widths add 438, so a record has 439
    // bytes.
    int recordLength = 1;
    for (const FieldDef &f : kFieldDefs) recordLength += f.width;
    std::string head;
    head += '\x03';
    head += static_cast<char>(124);  // 2024-06-01
    head += '\x06';
    head += '\x01';
    le32(head, static_cast<uint32_t>(points));
    // Head size: 32 bytes, a 32-byte descriptor per field and the closing 0x0D, so 417 for twelve
    // fields.
    le16(head, 32 + 32 * kFields + 1);
    le16(head, static_cast<uint32_t>(recordLength));
    head.append(20, '\0');
    for (const FieldDef &f : kFieldDefs) {
        // The zero fill ends the name with a NUL and leaves the unused descriptor bytes at 0.
        std::string d(32, '\0');
        memcpy(d.data(), f.name, strlen(f.name));
        d[11] = f.type;
        d[16] = static_cast<char>(f.width);
        d[17] = static_cast<char>(f.decimals);
        head += d;
    }
    head += '\x0D';
    dbf.put(head);
    cpg.put("UTF-8");
    std::string record, values[kFields];
    long long held = 0;
    for (long i = 0; i < points; ++i) {
        record.clear();
        // Record numbers start at 1, and the length that follows counts the content only, without
        // the record head.
        be32(record, static_cast<uint32_t>(i + 1));
        be32(record, 10);
        le32(record, 1);
        // Adds 0.000 to 999.999 m, which keeps the point inside the box already written in the
        // head.
        leF64(record, x0 + static_cast<double>(random.below(1000000)) / 1000);
        leF64(record, y0 + static_cast<double>(random.below(1000000)) / 1000);
        shp.put(record);
        record.clear();
        // Offset of the record in the .shp, in words: 50 for the first, 64 for the second. It must
        // follow recordWords.
        be32(record, 50 + recordWords * static_cast<uint32_t>(i));
        be32(record, 10);
        shx.put(record);
        row(random, values);
        // A blank deletion flag marks the record as live.
        record.assign(1, ' ');
        for (int k = 0; k < kFields; ++k) {
            const FieldDef &f = kFieldDefs[k];
            std::string v = values[k];
            // Reals carry their fifteen decimals, as ogr2ogr writes them; texts are padded
            // on the right, numbers on the left.
            if (f.decimals && !v.empty()) v += std::string(static_cast<size_t>(f.decimals - 3), '0');
            // Counted after the zeros are appended but before the padding, so "1234.567" counts as
            // 20 bytes. An empty value adds nothing, though it fills its column with blanks.
            held += static_cast<long long>(v.size());
            const std::string pad(static_cast<size_t>(f.width) - v.size(), ' ');
            record += f.type == 'N' ? pad + v : v + pad;
        }
        dbf.put(record);
    }
    // The end-of-file byte of a dBASE table.
    dbf.put("\x1A", 1);
    long long bytes = 0;
    // Stops at the first failure; the destructors close the remaining outputs.
    if (!written(shp, &bytes) || !written(shx, &bytes) || !written(dbf, &bytes) || !written(cpg, &bytes)) return 1;
    printf("%ld %lld %lld\n", points, bytes, held);
    return 0;
}

int genMifAttrs(long polygons, const char *path) {
    Out mif(path), mid(sibling(path, "mid").c_str());
    if (!mif.ok() || !mid.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    Random random{62};
    mif.put("Version 300\r\nCharset \"WindowsLatin1\"\r\nDelimiter \",\"\r\n"
            "CoordSys Earth Projection 8, 115, \"m\", 9, 0, 0.9996, 500000, 0\r\n");
    // The columns come from the same table, in the same order, as the values of the MID lines,
    // which are matched by position.
    mif.printf("Columns %d\r\n", kFields);
    for (const FieldDef &f : kFieldDefs) {
        if (f.type == 'C') {
            mif.printf("  %s Char(%d)\r\n", f.name, f.width);
        } else if (f.type == 'D') {
            mif.printf("  %s Date\r\n", f.name);
        } else {
            mif.printf("  %s %s\r\n", f.name, f.decimals ? "Float" : "Integer");
        }
    }
    mif.put("Data\r\n\r\n");
    std::string values[kFields], line;
    long long held = 0;
    // Offsets in millimetres, so the first side is 30 m long. The sixth corner repeats the first
    // to close the ring, and the count of 6 written for each region must match this array.
    static const int kCorners[6][2] = {{0, 0}, {30000, 0}, {40000, 20000}, {20000, 35000}, {0, 20000}, {0, 0}};
    for (long i = 0; i < polygons; ++i) {
        // Whole millimetres; y exceeds 32 bits, hence the 64-bit type.
        const int64_t x = 597000000 + random.below(1000000), y = 6643000000 + random.below(1000000);
        mif.put("Region 1\r\n  6\r\n");
        for (const auto &c : kCorners) mif.printf("%s %s\r\n", milli(x + c[0]).c_str(), milli(y + c[1]).c_str());
        row(random, values);
        // Taken from the values themselves, so the quotes and the 0 put in for an empty number are
        // not counted.
        held += valueBytes(values);
        line.clear();
        for (int k = 0; k < kFields; ++k) {
            if (k) line += ',';
            if (kFieldDefs[k].type == 'C') {
                // No escaping is needed, since the word list has neither quotes nor commas. An
                // empty text becomes a pair of quotes, an empty date nothing at all.
                line += '"' + values[k] + '"';
            } else if (kFieldDefs[k].type == 'D' || !values[k].empty()) {
                line += values[k];
            } else {
                line += '0';  // MID has no empty number
            }
        }
        line += "\r\n";
        mid.put(line);
    }
    long long bytes = 0;
    if (!written(mif, &bytes) || !written(mid, &bytes)) return 1;
    printf("%ld %lld %lld\n", polygons * 6, bytes, held);
    return 0;
}

int genSosiAttrs(long objects, const char *path) {
    Out out(path);
    if (!out.ok()) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    Random random{63};
    // In units of 0.01 m: n0 is 6643000.00 and the span 1000.00 m.
    const int64_t n0 = 664300000, e0 = 59700000, span = 100000;
    // The literal is split after \xC5 because D and E are hex digits and would otherwise be read
    // as part of the escape.
    out.put(".HODE\r\n..TEGNSETT ANSI\r\n..SOSI-VERSJON 4.5\r\n..SOSI-NIV\xC5 4\r\n..TRANSPAR\r\n"
            "...KOORDSYS 22\r\n...ORIGO-N\xD8 0 0\r\n...ENHET 0.01\r\n..OMR\xC5" "DE\r\n");
    // The box is in whole metres. Its margin of 20 covers the curves, which run up to 12 m north
    // and 5 m east of their start.
    out.printf("...MIN-N\xD8 %" PRId64 " %" PRId64 "\r\n...MAX-N\xD8 %" PRId64 " %" PRId64 "\r\n", n0 / 100,
               e0 / 100, (n0 + span) / 100 + 20, (e0 + span) / 100 + 20);
    // The first four are for points and the last two for curves; the index below relies on this
    // split.
    static const char *const kTypes[] = {"Terrengpunkt", "Fastmerke", "Kumlokk", "Stolpe", "Gjerde", "Veikant"};
    static const char *const kMethods[] = {"dig", "gen", "lan", "fot"};
    long points = 0;
    long long held = 0;
    std::string value;
    // Tallies a value and passes it on, so it can wrap an argument of printf. The returned string
    // lives until the end of that statement, long enough for c_str().
    const auto hold = [&](const std::string &v) {
        held += static_cast<long long>(v.size());
        return v;
    };
    for (long i = 0; i < objects; ++i) {
        // Objects 4, 8, 12 and so on are curves: ten objects give eight points and two curves, 18
        // vertices in all.
        const bool curve = i % 4 == 3;
        out.printf(".%s %ld:\r\n", curve ? "KURVE" : "PUNKT", i + 1);
        out.printf("..OBJTYPE %s\r\n", hold(kTypes[random.below(curve ? 2 : 4) + (curve ? 4 : 0)]).c_str());
        out.printf("..NAVN \"%s\"\r\n", hold(text(random)).c_str());
        out.printf("..KOMMUNENUMMER %s\r\n", hold(number(301 + random.below(5000))).c_str());
        out.printf("..DATAFANGSTDATO %s\r\n", hold(date(random)).c_str());
        // Present in about half of the objects; the remark further down in about three of ten.
        if (random.below(2)) out.printf("..VERIFISERINGSDATO %s\r\n", hold(date(random)).c_str());
        out.printf("..KVALITET\r\n...DATAFANGSTMETODE %s\r\n...N\xD8YAKTIGHET %s\r\n",
                   hold(kMethods[random.below(4)]).c_str(), hold(number(10 + random.below(200))).c_str());
        if (random.below(10) < 3) out.printf("..MERKNAD \"%s\"\r\n", hold(text(random)).c_str());
        out.printf("..STATUS %s\r\n", hold(random.below(5) ? "E" : "P").c_str());
        const int64_t n = n0 + random.below(span), e = e0 + random.below(span);
        if (curve) {
            out.put("..N\xD8\r\n");
            // Each vertex lies 3.00 m north of the one before, while its easting is drawn afresh
            // within 5 m of the start.
            for (int k = 0; k < 5; ++k) out.printf("%" PRId64 " %" PRId64 "\r\n", n + 300 * k, e + random.below(500));
            points += 5;
        } else {
            // The third number is the height, 10.00 to 409.99 in the file's unit.
            out.printf("..N\xD8H\r\n%" PRId64 " %" PRId64 " %" PRId64 "\r\n", n, e, 1000 + random.below(40000));
            points += 1;
        }
    }
    out.put(".SLUTT\r\n");
    long long bytes = 0;
    if (!written(out, &bytes)) return 1;
    printf("%ld %lld %lld\n", points, bytes, held);
    return 0;
}

int genHlvAttrs(long objects, const char *path, const char *csvPath) {
    Out out(path);
    Out csv(csvPath);
    // Without a CSV path the csv output is not ok but not wanted either, which is no error; later
    // writes to it are guarded by ok().
    if (!out.ok() || (csv.wanted && !csv.ok())) {
        fprintf(stderr, "hvbench: cannot create the output files\n");
        return 1;
    }
    // Ten fields: the feature code, the name and eight of the table's.
    static const int kTaken[8] = {0, 1, 2, 3, 4, 6, 9, 11};
    std::string names = "S_FCODE;S_OBJID;";
    std::string header = "WKT,S_FCODE,S_OBJID";
    // One loop builds both lists of names, so the two files keep the same field order. Every name
    // ends with ";", as every value of a row does.
    for (int k : kTaken) {
        names += std::string(kFieldDefs[k].name) + ";";
        header += std::string(",") + kFieldDefs[k].name;
    }
    if (csv.ok()) csv.put(header + "\r\n");
    Random random{64};
    const int64_t x0 = 597000000, y0 = 6643000000;
    const std::string extent = "_EXTENT 596999 6642999 598001 6644001 !!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!\r\n";
    out.put("[HLVFILE_ASCII]\r\n_VERSION 2\r\n_FILETYPE TER\r\n_INDEX !!!!!!!!!!!!!!!!!!!!\r\n" + extent);
    out.put("[L_]\r\n" + extent + "_FIELDNAMES " + names + "\r\n");
    out.put("[P_]\r\n" + extent + "_FIELDNAMES " + names + "\r\n");
    std::string values[kFields], row_, twin;
    long long held = 0;
    long points = 0;
    // Points first, in their own section, then the lines.
    const long lines = objects / 4, pointCount = objects - lines;
    // Prepares row_ for the HLV file and twin for the CSV line. Call it once per object and before
    // using either text: each call draws new values and adds them to the tally.
    const auto fieldValues = [&](long id) {
        // All twelve fields are drawn, but only the eight taken ones are written and counted.
        row(random, values);
        const std::string code = number(1000 + random.below(9000)), name = "O" + number(id);
        row_ = "_FIELDVALUES " + code + ";" + name + ";";
        twin = code + "," + name;
        held += static_cast<long long>(code.size() + name.size());
        for (int k : kTaken) {
            row_ += values[k] + ";";
            twin += ",\"" + values[k] + "\"";
            held += static_cast<long long>(values[k].size());
        }
        row_ += "\r\n";
    };
    out.put("[+P_]\r\n");
    for (long i = 0; i < pointCount; ++i) {
        const int64_t x = x0 + random.below(1000000), y = y0 + random.below(1000000), z = random.below(400000);
        out.printf(":P %ld\r\n", i + 1);
        fieldValues(i + 1);
        out.put(row_);
        out.printf("GUID \r\n/XYZ\r\n%s %s %s\r\n", milli(x).c_str(), milli(y).c_str(), milli(z).c_str());
        // The twin repeats the same coordinates and values, with the geometry first as its header
        // says.
        if (csv.ok()) csv.printf("\"POINT Z (%s %s %s)\",%s\r\n", milli(x).c_str(), milli(y).c_str(),
                                 milli(z).c_str(), twin.c_str());
        ++points;
    }
    out.put("[+L_]\r\n");
    for (long i = 0; i < lines; ++i) {
        // Numbering goes on after the points: of ten objects, 1 to 8 are points, 9 and 10 lines.
        const long id = pointCount + i + 1;
        int64_t x = x0 + random.below(900000), y = y0 + random.below(900000);
        out.printf(":L %ld\r\n_EXTENT %" PRId64 " %" PRId64 " %" PRId64 " %" PRId64 " \r\n", id, x / 1000 - 1,
                   y / 1000 - 1, x / 1000 + 101, y / 1000 + 101);
        fieldValues(id);
        out.put(row_);
        out.put("GUID \r\n/XY\r\n");
        std::string wkt;
        for (int k = 0; k < 5; ++k) {
            out.printf("%s %s\r\n", milli(x).c_str(), milli(y).c_str());
            // Collects the vertices for the CSV while they are written; the commas between them
            // are why the geometry is quoted there.
            wkt += (k ? ", " : "") + milli(x) + " " + milli(y);
            // Moves 10 to 15 m east per vertex, so the fifth lies less than 60 m east of the
            // first. The step after the fifth is drawn but not written.
            x += 10000 + random.below(5000);
            y += random.below(10000) - 5000;
        }
        if (csv.ok()) csv.printf("\"LINESTRING (%s)\",%s\r\n", wkt.c_str(), twin.c_str());
        points += 5;
    }
    out.put("[END]\r\n");
    long long bytes = 0;
    // The byte count covers the HLV file alone; the CSV is left to its destructor to flush and
    // close.
    if (!written(out, &bytes)) return 1;
    printf("%ld %lld %lld\n", points, bytes, held);
    return 0;
}

}  // namespace bench
