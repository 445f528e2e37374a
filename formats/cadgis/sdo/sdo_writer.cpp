// One table of the Oracle export: the column pass over the objects, the control file
// and the SQL script, one record per object.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/geom/geom.h"
#include "base/path.h"
#include "core/ledger.h"
#include "core/output.h"
#include "core/roads.h"
#include "formats/cadgis/common/columns.h"
#include "formats/cadgis/sdo/sdo.h"

namespace {

// SQL*Loader reads a field of no declared length as at most 255 characters.
constexpr size_t kLoaderDefaultLength = 255;
// Oracle's NUMBER holds at most 38 digits: a wider number column is text.
constexpr size_t kNumberMaxPrecision = 38;
// A text counts as turned from this rotation (radians) on.
constexpr double kRotated = 1e-5;
// Distance of a turned text's second point from its position.
constexpr double kTextDirection = 10;
// Element-info values per physical line of a record.
constexpr size_t kElemInfoPerLine = 20;
// A multiple of three, so a polygon's element triplets are not split between lines. With 20, a
// line ends after six triplets and two values of the seventh.
constexpr size_t kElemInfoPerLinePolygons = 21;
// Vertices per physical line of a record.
constexpr size_t kVerticesPerLine = 3;

const char *const kEnd = "\r\n";

// One host field on its way to a table column. makeColumns sets the names and the index, account
// gathers the measures over all written objects, and dropEmptyColumns settles the final class and
// width. A width of 0 means that no value other than blanks was seen.
struct Column {
    std::string field;  // the host field name
    std::string name;
    int index = 0;  // in the field table
    int valueClass = kCadgisClassNone;
    size_t width = 0;
    int decimals = 0;
    int integerDigits = 0;  // the most before the point of any number
    size_t textWidth = 0;   // the longest value, blanks included, should the column be text
};

// Closes a file on the paths that give up early. closeFiles releases the handles first, because a
// deleter could not pass on the result of fclose.
struct FileCloser {
    void operator()(FILE *f) const {
        if (f) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string number(double v) {
    return fmt::format("{:.6f}", v);
}

// A record holds many numbers: each is written straight onto it, as "{:.6f}" writes it
// (the shortest exact fixed text with six decimals; 400 bytes hold every double's), and
// behind it the field's end.
void appendNumber(std::string &r, double v) {
    // The largest double has 309 digits before the point; with sign, point and six decimals that
    // is 317 characters. The end handed to to_chars is one short of the buffer, which keeps room
    // for the "|".
    char text[400];
    const auto done = std::to_chars(text, text + sizeof text - 1, v, std::chars_format::fixed, 6);
    *done.ptr = '|';
    r.append(text, done.ptr + 1);
}

void appendInt(std::string &r, int64_t v) {
    // An int64_t takes at most 20 characters with its sign, so the "|" fits as well.
    char text[24];
    const auto done = std::to_chars(text, text + sizeof text - 1, v);
    *done.ptr = '|';
    r.append(text, done.ptr + 1);
}

// "|" ends a field and a line end a record: either inside a value would shift every
// later column or make a record of its own. Both become blanks.
std::string loaderText(const char *value, bool *replaced) {
    std::string out = value ? value : "";
    for (char &c : out) {
        if (c == '|' || c == '\r' || c == '\n') {
            c = ' ';
            *replaced = true;
        }
    }
    return out;
}

// A string literal of SQL.
std::string literal(const std::string &text) {
    std::string out = "'";
    for (char c : text) {
        out += c;
        // A quote inside the literal is doubled, so that it does not end it.
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

bool finiteXY(const Point3d &p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

double zOf(const Point3d &p) {
    // The same height rule as the geometry encoder's, so that points and texts get their z as
    // lines and polygons do.
    return std::isfinite(p.z) && p.z > kHv2grHeightLimit ? p.z : 0.0;
}

void include(Rect2d &r, double x, double y) {
    r.xmin = std::min(r.xmin, x);
    r.ymin = std::min(r.ymin, y);
    r.xmax = std::max(r.xmax, x);
    r.ymax = std::max(r.ymax, y);
}

void include(Rect2d &r, const Rect2d &o) {
    // A minimum above the maximum marks an empty rectangle; taking in its corners would spoil the
    // extent.
    if (o.xmin > o.xmax) return;
    include(r, o.xmin, o.ymin);
    include(r, o.xmax, o.ymax);
}

Rect2d emptyRect() {
    return {kGeoEmptyMin, kGeoEmptyMin, kGeoEmptyMax, kGeoEmptyMax};
}

// Writes one table in two passes over the same objects. The first measures columns, labels,
// rotation and extent, all of which the control header and the script state before any record
// follows. The second writes the records. The measures are not reset, so an instance serves one
// write. It keeps references to the path, settings and table, which must outlive it.
class TableWriter {
public:
    TableWriter(ConverterContext *ctx, const std::string &path, const SdoSettings &settings, const SdoTable &table)
        : ctx_(ctx), path_(path), settings_(settings), table_(table) {}

    // Lines or polygons left out as too small for their element.
    int tooSmall() const { return tooSmall_; }

    // Returns 1 when the table is written or has nothing to write. A file that cannot be made or
    // completed returns 0 and sets stop, which ends the whole export. A refused object also
    // returns 0 but leaves stop alone, so the remaining objects and the tables after this one are
    // still written.
    int write(bool *stop) {
        makeColumns();
        columnPass();
        dropEmptyColumns();
        // The script would otherwise declare TXT with length 0, which Oracle does not accept. The
        // test needs the finished column pass and comes before any file is made.
        if (table_.kind == kKindText && longestText_ == 0) {
            vCnvLog(ctx_, strCnvMessage("SDO: every text is empty: no files for %s", table_.suffix).c_str());
            return 1;
        }
        bool changed = false;
        char title[kPathSize];
        sPathTitleN(path_.c_str(), title, kPathSize);
        tableName_ = strSdoTableName(title, table_.suffix, &changed);
        if (changed)
            vCnvLog(ctx_, strCnvMessage("SDO: Table name '%s%s' renamed to '%s' (Invalid character(s))", title,
                                        table_.suffix, tableName_.c_str())
                              .c_str());
        if (!openFiles()) {
            *stop = true;
            return 0;
        }
        // The control header must go first into its file, as the records follow its BEGINDATA. The
        // script has a file of its own.
        writeControlHeader();
        writeScript();
        writeRecords();
        if (replaced_)
            vCnvLog(ctx_, strCnvMessage("SDO: '|' and line ends in values of table %s are written as blanks",
                                        tableName_.c_str())
                              .c_str());
        if (clothoids_ > 0)
            vCnvLog(ctx_, strCnvMessage("SDO: %d clothoids of table %s are written as their chords", clothoids_,
                                        tableName_.c_str())
                              .c_str());
        if (!closeFiles()) {
            *stop = true;
            return 0;
        }
        return refused_ ? 0 : 1;
    }

    // The files' paths: the folder of path, title and suffix, the extension. False when
    // a path does not fit.
    static bool filePath(const std::string &path, const char *suffix, const char *ext, std::string *out) {
        char dir[kPathSize];
        char title[kPathSize];
        sPathDirN(path.c_str(), dir, kPathSize);
        sPathTitleN(path.c_str(), title, kPathSize);
        std::string built = dir;
        // No separator goes behind a colon: folder "C:" and title "town" give "C:town_line.ctl",
        // whereas "C:/" would mean the drive's root.
        if (!built.empty() && !boPathIsSep(built.back()) && built.back() != ':') built += '/';
        built += title;
        built += suffix;
        built += '.';
        built += ext;
        *out = built;
        // One place of kPathSize is left for the terminating zero. The output is filled even when
        // the answer is false.
        return built.size() <= static_cast<size_t>(kPathSize - 1);
    }

private:
    // ---- Objects of the table, whatever their kind ---------------------------------------

    const void *first() const {
        switch (table_.kind) {
        case kKindPoint:
            return PoPointsGetFirst(static_cast<PoPoints *>(table_.collection));
        case kKindText:
            return TeTextsGetFirst(static_cast<TeTexts *>(table_.collection));
        default:
            // Polygons take this branch too: they are walked and identified through the line
            // functions. next and idOf must choose in the same way, because they get the pointers
            // this returns.
            return LiLinesGetFirst(static_cast<LiLines *>(table_.collection));
        }
    }

    const void *next(const void *o) const {
        switch (table_.kind) {
        case kKindPoint:
            return PoPointsGetNext(static_cast<PoPoints *>(table_.collection), static_cast<const PoPoint *>(o));
        case kKindText:
            return TeTextsGetNext(static_cast<TeTexts *>(table_.collection), static_cast<const TeText *>(o));
        default:
            return LiLinesGetNext(static_cast<LiLines *>(table_.collection), static_cast<const LiLine *>(o));
        }
    }

    ViFields *fields() const {
        switch (table_.kind) {
        case kKindPoint:
            return pViPFieldsGet(static_cast<PoPoints *>(table_.collection));
        case kKindText:
            return pViTFieldsGet(static_cast<TeTexts *>(table_.collection));
        case kKindPolygon:
            // Only the field table has a polygon call of its own, although the objects are walked
            // as lines.
            return pViYFieldsGet(static_cast<YgPolygons *>(table_.collection));
        default:
            return pViLFieldsGet(static_cast<LiLines *>(table_.collection));
        }
    }

    const char *kindName() const {
        switch (table_.kind) {
        case kKindPoint:
            return "point";
        case kKindText:
            return "text";
        case kKindPolygon:
            return "polygon";
        default:
            return "line";
        }
    }

    int32_t idOf(const void *o) const {
        switch (table_.kind) {
        case kKindPoint:
            return lPoPointGetID(static_cast<const PoPoint *>(o));
        case kKindText:
            return lTeTextGetID(static_cast<const TeText *>(o));
        default:
            return lLiLineGetID(static_cast<const LiLine *>(o));
        }
    }

    const Point3d &positionOf(const void *o) const {
        // Valid for points and texts only: any other kind would be taken for a text. Callers ask
        // isLine first.
        return table_.kind == kKindPoint ? *pPoPointGetP(static_cast<const PoPoint *>(o))
                                         : *pTeTextGetP(static_cast<const TeText *>(o));
    }

    bool isLine() const { return table_.kind == kKindLine || table_.kind == kKindPolygon; }

    // The text's direction: its rotation, 0 when that is no number.
    static double rotationOf(const TeText *t) {
        const double r = dTeTextGetRotation(t);
        // Without the 0, a rotation that is not finite would carry into the extent and the second
        // point of the record.
        return std::isfinite(r) ? r : 0.0;
    }

    // Whether the object can be written; says why not the first time (report): a
    // coordinate that is no finite number is said for the object, a line or polygon too
    // small for its element is counted.
    bool writable(const void *o, bool report) {
        // Both passes ask this for each object and must get the same answer, or the records would
        // not match the measured columns and extent. Only the first pass reports, which keeps
        // errors and counts from doubling.
        const char *why = nullptr;
        if (isLine()) {
            const auto *line = static_cast<const LiLine *>(o);
            if (!boSdoLineIsFinite(line)) {
                why = "SDO: %s %d has a coordinate that is not a finite number and is not written";
            } else {
                // Encoded only after the coordinates are known to be finite. The result stays in
                // geometry_ for lineGeometry and is overwritten by the next line or polygon, so
                // the record must be written before the next call.
                vSdoEncodeGeometry(line, settings_.useX, table_.kind == kKindPolygon, &geometry_);
                if (geometry_.degenerate) {
                    if (report) ++tooSmall_;
                    return false;
                }
            }
        } else if (!finiteXY(positionOf(o))) {
            why = "SDO: %s %d has a coordinate that is not a finite number and is not written";
        }
        if (!why) return true;
        if (report) {
            vCnvReportErrorF(ctx_, why, kindName(), idOf(o));
            // The object is left out and the table goes on, but write returns 0 at the end.
            refused_ = true;
        }
        return false;
    }

    // ---- Columns ---------------------------------------------------------------------------

    void makeColumns() {
        ViFields *table = fields();
        CadgisNameSet names;
        // The table's own columns claim their names before the host fields, so that a field called
        // GEOM has to take another name. TXT is reserved for texts only, as the other tables have
        // no such column.
        names.reserve("S_ID");
        names.reserve("GEOM");
        if (table_.kind == kKindText) names.reserve("TXT");
        // Counting starts behind the fixed fields, so these get no column.
        for (int i = iViFieldsFixedCount(table); i < iViFieldsGetCount(table); ++i) {
            Column c;
            c.field = sViFieldsGetFieldName(table, i);
            c.index = i;
            std::string reason;
            const std::string wanted = strSdoColumnName(c.field, &reason);
            c.name = names.claim(wanted, kSdoColumnMax);
            // The name can be acceptable in itself and still be changed by claim; the log then
            // needs a reason as well.
            if (c.name != wanted && reason.empty()) reason = " (Invalid character(s))";
            if (!reason.empty())
                vCnvLog(ctx_, (strCnvMessage("SDO: Fieldname '%s' renamed to '%s'", c.field.c_str(), c.name.c_str()) +
                               sHlvPoGetText(reason.c_str()))
                                  .c_str());
            columns_.push_back(std::move(c));
        }
    }

    static void account(Column &c, const std::string &value) {
        const CadgisNumberText n = cadgisNumberText(value.c_str());
        // A blank value leaves the column untouched. One with nothing but blanks keeps width 0 and
        // is dropped later.
        if (n.blank) return;
        int cls = kCadgisClassText;
        size_t length = value.size();
        if (n.number) {
            cls = n.decimals > 0 ? kCadgisClassDecimal : kCadgisClassInteger;
            length = n.length;
            c.integerDigits = std::max(c.integerDigits, n.integerDigits);
        }
        const bool firstValue = c.valueClass == kCadgisClassNone;
        // The class is merged over all values, so a single one does not settle it; the measures
        // beside it only grow.
        c.valueClass = iCadgisMergeClass(c.valueClass, cls);
        if (firstValue || cls == kCadgisClassDecimal) c.decimals = std::max(c.decimals, n.decimals);
        c.width = std::max(c.width, length);
        c.textWidth = std::max(c.textWidth, value.size());
    }

    // The digits a number column must hold: the most integer digits beside the most
    // decimals.
    static size_t digits(const Column &c) { return static_cast<size_t>(c.integerDigits + c.decimals); }

    // The precision of a number column: the width is the longest number's text (sign and
    // point included), at least its digits, at most what NUMBER takes.
    static size_t precision(const Column &c) {
        // The longest text alone can be too short. "1234" and "0.123" have width 5 but need 4 + 3
        // = 7 digits: NUMBER(5,3) would leave two places before the point, and NUMBER(7,3) holds
        // both.
        return std::min(std::max(c.width, digits(c)), kNumberMaxPrecision);
    }

    void columnPass() {
        ViFields *table = fields();
        // Two extents are gathered because only the end of the pass tells whether any text is
        // turned. plain holds the objects themselves, turned also the second points of texts.
        Rect2d plain = emptyRect();
        Rect2d turned = emptyRect();
        for (const void *o = first(); o; o = next(o)) {
            if (!writable(o, true)) continue;
            // Measured on the text as the record will hold it, after the replacement of
            // characters.
            for (Column &c : columns_) account(c, loaderText(sViFieldsGetField(table, o, c.index), &replaced_));
            if (isLine()) {
                const auto *line = static_cast<const LiLine *>(o);
                Rect2d r{};
                vLiLineGetExtent(line, &r);
                include(plain, r);
                for (LiElm *e = LiElmGetFirst(line); e; e = LiElmGetNext(line, e))
                    if (LiElmGetType(e) == kLiElmClothoid) ++clothoids_;
                continue;
            }
            const Point3d &p = positionOf(o);
            include(plain, p.x, p.y);
            if (table_.kind != kKindText) continue;
            const auto *text = static_cast<const TeText *>(o);
            longestText_ = std::max(longestText_, loaderText(sTeTextGetLabel(text), &replaced_).size());
            const double rotation = rotationOf(text);
            // One turned text changes the whole table: the control file describes a single form of
            // geometry, so every text is then written as a two-point line.
            if (std::fabs(rotation) >= kRotated) rotated_ = true;
            double x = p.x, y = p.y;
            // Done for unturned texts too, because they also get a second point if another text is
            // turned.
            vGeoPolarMove(&x, &y, kTextDirection, rotation);
            include(turned, p.x, p.y);
            include(turned, x, y);
        }
        extent_ = rotated_ ? turned : plain;
        // No object to write: a table of nothing, whose metadata still needs numbers.
        if (extent_.xmin > extent_.xmax) extent_ = Rect2d{0, 0, 0, 0};
    }

    // Runs before the header, script and records, which all walk columns_ and so agree on the
    // columns and their order.
    void dropEmptyColumns() {
        std::vector<Column> kept;
        for (Column &c : columns_) {
            if (c.width == 0) {
                vCnvLog(ctx_, strCnvMessage("SDO: Removing field '%s', fieldlength = 0", c.field.c_str()).c_str());
                continue;
            }
            // With 30 integer digits in one value and 10 decimals in another, the column would
            // need 40 digits, more than the 38 of NUMBER, and becomes text. Its width then changes
            // to that of the longest value as written, blanks included.
            if (c.valueClass != kCadgisClassText && digits(c) > kNumberMaxPrecision) {
                c.valueClass = kCadgisClassText;
                c.width = c.textWidth;
            }
            kept.push_back(std::move(c));
        }
        columns_ = std::move(kept);
    }

    // ---- Files -----------------------------------------------------------------------------

    bool openFiles() {
        // The results are not looked at because writeTables has already checked each name with
        // "ctl", and "sql" is just as long.
        filePath(path_, table_.suffix, "ctl", &ctlPath_);
        filePath(path_, table_.suffix, "sql", &sqlPath_);
        ctl_.reset(pCnvOutputCreate(ctlPath_.c_str()));
        sql_.reset(pCnvOutputCreate(sqlPath_.c_str()));
        if (ctl_ && sql_) return true;
        // If only one of the two opened, it is closed again: a table needs both files.
        ctl_.reset();
        sql_.reset();
        vCnvReportErrorText(ctx_, "Failed to open sql/ctl file !");
        return false;
    }

    bool closeFiles() {
        bool ok = true;
        for (auto [file, name] : {std::pair{&ctl_, &ctlPath_}, std::pair{&sql_, &sqlPath_}}) {
            // Ownership is taken from the pointer first, so that the deleter does not close the
            // file a second time.
            FILE *f = file->release();
            // put ignores the result of fwrite; a failed write shows here, since the stream keeps
            // its error mark. It must be asked before fclose, which ends the stream.
            const bool written = std::fflush(f) == 0 && !std::ferror(f);
            if (std::fclose(f) != 0 || !written) {
                // Only the first failure is reported, but both files are closed.
                if (ok) vCnvReportErrorF(ctx_, "SDO: Failed to write %s", name->c_str());
                ok = false;
            }
        }
        return ok;
    }

    void put(FILE *f, const std::string &text) { std::fwrite(text.data(), 1, text.size(), f); }

    // The text with every "\n" written as the line end.
    static std::string lines(std::string_view text) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += kEnd;
            else
                out += c;
        }
        return out;
    }

    // ---- Headers ---------------------------------------------------------------------------

    bool pointClause() const { return table_.kind == kKindPoint || (table_.kind == kKindText && !rotated_); }

    // SQL*Loader's own length for a field longer than its default.
    static std::string loaderType(size_t width) {
        // The blank at the end separates the type from the NULLIF that follows in the header.
        // Width 255 gives nothing, 256 gives "CHAR(256) ".
        return width > kLoaderDefaultLength ? fmt::format("CHAR({}) ", width) : std::string();
    }

    void writeControlHeader() {
        // A physical line that starts with "#" continues the record before it. The first character
        // of every line is therefore kept for this mark: records begin with a blank and their
        // further lines with "#".
        std::string h = fmt::format(
            "LOAD DATA \n INFILE *\n TRUNCATE\n CONTINUEIF NEXT(1:1) = '#'\n INTO TABLE {}\n FIELDS TERMINATED BY "
            "'|'\n TRAILING NULLCOLS (\n",
            tableName_);
        h += "   S_ID INTEGER EXTERNAL,\n";
        if (table_.kind == kKindText) h += fmt::format("   TXT   {}NULLIF TXT = BLANKS,\n", loaderType(longestText_));
        // The fields must stand in the order in which writeRecords puts them: S_ID, TXT for texts,
        // the columns, then GEOM.
        for (const Column &c : columns_) h += fmt::format("   {0}   {1}NULLIF {0} = BLANKS,\n", c.name, loaderType(c.width));
        // This choice must agree with writeRecords: points and unturned texts fill SDO_POINT, the
        // rest give element info and ordinates as two lists.
        if (pointClause()) {
            h += "   GEOM COLUMN OBJECT \n   (\n     SDO_GTYPE       INTEGER EXTERNAL, \n     SDO_SRID        INTEGER "
                 "EXTERNAL, \n     SDO_POINT COLUMN OBJECT\n       (X            FLOAT EXTERNAL, \n";
            h += settings_.useX ? "        Y            FLOAT EXTERNAL, \n        Z            FLOAT EXTERNAL) \n"
                                : "        Y            FLOAT EXTERNAL) \n";
            h += "   )\n)\nBEGINDATA\n";
        } else {
            h += "   GEOM COLUMN OBJECT \n   (\n     SDO_GTYPE       INTEGER EXTERNAL,\n     SDO_SRID        INTEGER "
                 "EXTERNAL, \n     SDO_ELEM_INFO   VARRAY TERMINATED BY '|/' \n       (X            FLOAT EXTERNAL), \n  "
                 "   SDO_ORDINATES   VARRAY TERMINATED BY '|/'\n       (X            FLOAT EXTERNAL)\n   )\n)\nBEGINDATA\n";
        }
        put(ctl_.get(), lines(h));
    }

    // The file name of the chosen path with the extension "sql", for the script's first
    // comment: a control character there (a line end) would end the comment.
    std::string scriptName() const {
        char name[kPathSize];
        sPathFileNameN(path_.c_str(), name, kPathSize);
        vPathSetExtN(name, "sql", kPathSize);
        std::string out;
        for (const char *p = name; *p; ++p)
            if (static_cast<unsigned char>(*p) >= 0x20 && *p != 0x7F) out += *p;
        return out;
    }

    // Writes the SQL that drops and recreates the table, registers its extent and indexes it. The
    // metadata row has to precede CREATE INDEX, because Oracle needs it to build a spatial index.
    void writeScript() {
        std::string s = fmt::format("-- {}\n--\n-- This script creates the spatial table.\n", scriptName());
        s += "-- Generated by HALVOK Conversion\n--\n";
        s += fmt::format("DROP TABLE {};\n", tableName_);
        s += fmt::format("CREATE TABLE {} (\n", tableName_);
        s += "  S_ID  NUMBER(9) PRIMARY KEY,\n";
        // At least 1 here, since write returns early when every label is empty.
        if (table_.kind == kKindText) s += fmt::format("   TXT   VARCHAR({}),\n", longestText_);
        for (const Column &c : columns_) {
            switch (c.valueClass) {
            case kCadgisClassInteger:
                s += fmt::format("  {}  NUMBER({}),\n", c.name, precision(c));
                break;
            case kCadgisClassDecimal:
                s += fmt::format("  {}  NUMBER({},{}),\n", c.name, precision(c), c.decimals);
                break;
            default:
                // Seven characters still give CHAR(7); eight give VARCHAR(8).
                s += fmt::format("  {}  {}({}),\n", c.name, c.width > 7 ? "VARCHAR" : "CHAR", c.width);
                break;
            }
        }
        s += "  GEOM \tMDSYS.SDO_GEOMETRY);\n\n";
        // Removing an earlier row lets the script run again. The name is compared as a string, and
        // Oracle stores unquoted names in upper case, which is how strSdoTableName returns it.
        s += fmt::format("DELETE FROM USER_SDO_GEOM_METADATA\n  WHERE TABLE_NAME = {} AND COLUMN_NAME = 'GEOM' ;\n\n",
                         literal(tableName_));
        s += "INSERT INTO USER_SDO_GEOM_METADATA (TABLE_NAME, COLUMN_NAME, DIMINFO)\n";
        s += fmt::format(
            "VALUES ({}, 'GEOM', \n    MDSYS.SDO_DIM_ARRAY\n     (MDSYS.SDO_DIM_ELEMENT('X', {}, {}, 0.001000000), \n     "
            "  MDSYS.SDO_DIM_ELEMENT('Y', {}, {}, 0.001000000)",
            literal(tableName_), number(extent_.xmin), number(extent_.xmax), number(extent_.ymin),
            number(extent_.ymax));
        // The number of dimensions must match the ordinates of the records, which carry a z under
        // the same setting.
        s += settings_.useX ? ",\n   MDSYS.SDO_DIM_ELEMENT('Z', -10000, 10000, 0.001000000)" : "\n";
        s += "      )\n     );\n\n";
        s += fmt::format("CREATE INDEX {0}_IDX ON {0}(GEOM) INDEXTYPE IS MDSYS.SPATIAL_INDEX;\n\nCOMMIT;\n", tableName_);
        // Ends the SQL*Plus session after the script when the setting asks for it.
        if (settings_.addExit) s += "EXIT;\n";
        put(sql_.get(), lines(s));
    }

    // ---- Records ---------------------------------------------------------------------------

    void values(std::string &r, const void *o) {
        ViFields *table = fields();
        for (const Column &c : columns_) {
            r += loaderText(sViFieldsGetField(table, o, c.index), &replaced_);
            r += '|';
        }
    }

    void vertexOrdinates(std::string &r, const Point3d &p) const {
        appendNumber(r, p.x);
        appendNumber(r, p.y);
        if (settings_.useX) appendNumber(r, zOf(p));
    }

    // The geometry writable() encoded for the object.
    void lineGeometry(std::string &r) {
        // A square without z gives "#2003|", the SRID and "|", then "1|1003|1|/" on the same line.
        // Its five vertices follow on two lines, three and two, with "/" behind the last number.
        r += kEnd;
        r += '#';
        appendInt(r, geometry_.gtype);
        r += settings_.srid;
        r += '|';
        const size_t perLine = table_.kind == kKindPolygon ? kElemInfoPerLinePolygons : kElemInfoPerLine;
        for (size_t i = 0; i < geometry_.elemInfo.size(); ++i) {
            if (i > 0 && i % perLine == 0) {
                r += kEnd;
                r += '#';
            }
            appendInt(r, geometry_.elemInfo[i]);
        }
        // Together with the "|" behind the last number this forms the "|/" that the control file
        // names as the end of the list.
        r += "/";
        const size_t dims = settings_.useX ? 3 : 2;
        // Divides evenly, because the encoder adds two or three ordinates per vertex under the
        // same setting.
        const size_t vertices = geometry_.ordinates.size() / dims;
        for (size_t v = 0; v < vertices; ++v) {
            // True for the first vertex as well, so the ordinates start on a line of their own.
            if (v % kVerticesPerLine == 0) {
                r += kEnd;
                r += '#';
            }
            for (size_t d = 0; d < dims; ++d) appendNumber(r, geometry_.ordinates[v * dims + d]);
        }
        r += "/";
        r += kEnd;
    }

    void pointGeometry(std::string &r, const Point3d &p) const {
        // The geometry stays on the line of the values, so no "#" is needed, and without lists
        // there is no "/" either.
        r += ' ';
        appendInt(r, settings_.useX ? 3001 : 2001);
        r += settings_.srid;
        r += '|';
        vertexOrdinates(r, p);
        r += kEnd;
    }

    void writeRecords() {
        int32_t id = 0;
        for (const void *o = first(); o; o = next(o)) {
            // Besides skipping what the first pass left out, this call refills geometry_ for the
            // object.
            if (!writable(o, false)) continue;
            std::string &r = record_;
            r.assign(1, ' ');
            // Numbers run from 1 over the written objects without gaps: if the second of three is
            // left out, the others get 1 and 2. The host's own id appears only in error messages.
            appendInt(r, ++id);
            if (table_.kind == kKindText) {
                r += loaderText(sTeTextGetLabel(static_cast<const TeText *>(o)), &replaced_);
                r += '|';
            }
            values(r, o);
            if (isLine()) {
                lineGeometry(r);
            } else if (!rotated_) {
                pointGeometry(r, positionOf(o));
            } else {
                const Point3d &p = positionOf(o);
                // Copied whole, so that the second point keeps the z of the first; only x and y
                // are moved.
                Point3d second = p;
                vGeoPolarMove(&second.x, &second.y, kTextDirection, rotationOf(static_cast<const TeText *>(o)));
                // The triplet 1, 2, 1 describes one straight line that starts at the first
                // ordinate.
                r += fmt::format(" {}|{}|1|2|1|/", settings_.useX ? 3002 : 2002, settings_.srid);
                vertexOrdinates(r, p);
                vertexOrdinates(r, second);
                r += "/";
                r += kEnd;
            }
            put(ctl_.get(), r);
            cnvLedger(ctx_).written(table_.kind);
            vCnvCallTick(ctx_);
        }
    }

    ConverterContext *ctx_;
    const std::string &path_;
    const SdoSettings &settings_;
    const SdoTable &table_;
    std::vector<Column> columns_;
    std::string tableName_;
    std::string ctlPath_;
    std::string sqlPath_;
    File ctl_;
    File sql_;
    size_t longestText_ = 0;
    // Settled only when columnPass ends; the control header and the records both depend on it.
    bool rotated_ = false;
    bool replaced_ = false;
    bool refused_ = false;
    int tooSmall_ = 0;  // lines and polygons too small for their element, left out
    int clothoids_ = 0;
    Rect2d extent_{};
    SdoGeometry geometry_;
    std::string record_;  // the record being written, its room kept from one to the next
};

}  // namespace

// Lets the caller check the names of all tables before the first file is made.
int boSdoFilePath(const std::string &path, const char *suffix, const char *ext, std::string *out) {
    return TableWriter::filePath(path, suffix, ext, out) ? 1 : 0;
}

int iSdoWriteTable(ConverterContext *ctx, const std::string &path, const SdoSettings &settings, const SdoTable &table,
                   bool *stop, int *tooSmall) {
    TableWriter writer(ctx, path, settings, table);
    const int result = writer.write(stop);
    // Set even when the write failed, so the caller can read the count in every case.
    if (tooSmall) *tooSmall = writer.tooSmall();
    return result;
}
