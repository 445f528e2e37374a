// The Oracle export entries: golden control files and scripts of a small model, columns
// and their types, records of each kind, texts, settings, hostile names and values
// (checked with Python's sqlparse and by joining the records as SQL*Loader does), host
// objects left as they were, and failures.
#include "formats/survey/survey_test_util.h"
#include "open_tools.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "formats/cadgis/sdo/sdo.h"

using namespace survey_test;

namespace {

namespace fs = std::filesystem;

const char *const kKinds[] = {"line", "poly", "point", "text"};

std::string fixture(const std::string &name) {
    return std::string(HV_TEST_FIXTURES) + "/sdo/" + name;
}

int textAttrs(ConverterContext *ctx, void *collection, void *object) {
    putFields(ctx, pViTFieldsGet(static_cast<TeTexts *>(collection)), object);
    return 1;
}

struct SdoModel : Model {
    TeText *text(int id, Point3d p, const char *label, double rotation, const Fields &fields = {}) {
        TeText *t = TeTextsCreateText(texts, id, p.x, p.y, "", label);
        if (p.z != kHv2grNoHeight) vTeTextSetZ(t, p.z);
        vTeTextSetRotation(t, rotation);
        for (const auto &[k, v] : fields) vAttrSetHostField(pViTFieldsGet(texts), t, k.c_str(), v.c_str());
        return t;
    }
};

// The export settings ("Cnv_SDO_Export" holding lines) of the context.
void settings(const Context &ctx, const std::string &lines) {
    writeFile(ctx.path("personal/hlv2cnv.ini"), "[Cnv_SDO_Export]\r\n" + lines);
}

// The entries over a model: the write's result, -1 when the open failed.
int exportModel(Context &wr, const SdoModel &m, const std::string &path) {
    if (!boSdoOpen(wr, path.c_str(), "w", 0)) return -1;
    const int result = boSdoWrite(wr, m.lines, m.points, m.texts, m.polygons, m.nets, m.clouds);
    EXPECT_EQ(boSdoClose(wr), 1);
    return result;
}

// The small model of the golden files: a 2D line with a height of straight segments
// and a three-point arc, a 3D line of two parts (an arc by radius, then four vertices),
// a polygon digitised clockwise with an island, points with and without a height, a
// turned and an unturned text.
void buildModel(SdoModel &m) {
    LiLine *l1 = LiLinesCreate2dLine(m.lines, 1, "");
    vLiLineSetHeight(l1, 12.5);
    const Point3d a{0, 0, 0}, b{10, 0, 0}, mid{15, 5, 0}, c{20, 0, 0}, d{30, 0, 0};
    LiLineAddP(l1, nullptr, &a);
    LiLineAddP(l1, nullptr, &b);
    LiLineAddArc3PTo(l1, nullptr, &mid, &c);
    LiLineAddP(l1, nullptr, &d);
    for (const auto &[k, v] : Fields{{"S_FCODE", "4120"}, {"NAME", "Storgata"}, {"WIDTH", "5"}, {"EMPTY", ""}})
        vAttrSetHostField(pViLFieldsGet(m.lines), l1, k.c_str(), v.c_str());
    LiLine *l2 = m.lineParts(2, {{{0, 20, 1}, {10, 20, 2}}, {{20, 20, 3}, {30, 20, 4}, {30, 30, 5}, {20, 30, 6}}},
                             {{"S_FCODE", "4121"}, {"NAME", "Sti"}, {"WIDTH", "12.25"}, {"Date", "2024-05-17"}});
    boLiElmSet2pArc(l2, LiElmGetFirst(l2), -5, 0);
    m.polygonParts(3, {{{0, 0, 0}, {0, 100, 0}, {100, 100, 0}, {100, 0, 0}}, {{20, 20, 0}, {40, 20, 0}, {40, 40, 0}, {20, 40, 0}}},
                   {{"S_FCODE", "3020"}});
    m.point(4, {500000.125, 6600000.5, 100.75}, {{"S_FCODE", "1000"}, {"VAL", "1.5"}});
    m.point(5, {500010, 6600010, kHv2grNoHeight}, {{"S_FCODE", "1001"}, {"VAL", "12"}});
    m.text(6, {500005, 6600005, 5}, "Storgata", std::numbers::pi / 2, {{"S_FCODE", "9000"}});
    m.text(7, {500020, 6600020, kHv2grNoHeight}, "Sti", 0, {{"S_FCODE", "9001"}});
}

// The lines of the script's CREATE TABLE between S_ID and GEOM.
std::vector<std::string> columnLines(const std::string &sql) {
    const std::string from = "  S_ID  NUMBER(9) PRIMARY KEY,\r\n";
    const size_t begin = sql.find(from);
    const size_t end = sql.find("  GEOM \t");
    if (begin == std::string::npos || end == std::string::npos) return {};
    std::vector<std::string> out = crlfLines(sql.substr(begin + from.size(), end - begin - from.size()));
    return out;
}

// ---- SQL*Loader's view of a control file --------------------------------------------------

// The records of a control file joined as SQL*Loader joins them: a line beginning with
// "#" continues the one before, without its "#".
std::vector<std::string> loaderRecords(const std::string &ctl) {
    const size_t data = ctl.find("BEGINDATA\r\n");
    std::vector<std::string> records;
    if (data == std::string::npos) return records;
    for (const std::string &line : crlfLines(ctl.substr(data + 11))) {
        if (!line.empty() && line[0] == '#' && !records.empty())
            records.back() += line.substr(1);
        else
            records.push_back(line);
    }
    return records;
}

std::vector<std::string> split(const std::string &text, char sep) {
    std::vector<std::string> out(1);
    for (char c : text) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

bool isNumber(std::string text, bool integer) {
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    if (text.empty()) return false;
    const char *end = text.data() + text.size();
    if (integer) {
        long long v = 0;
        const auto r = std::from_chars(text.data() + (text[0] == '-' ? 0 : 0), end, v);
        return r.ec == std::errc() && r.ptr == end;
    }
    double v = 0;
    const auto r = std::from_chars(text.data(), end, v);
    return r.ec == std::errc() && r.ptr == end;
}

// Every record of the control file has the fields its header names: the scalar fields
// (S_ID, TXT, the columns, the geometry type and SRID), then either the point's
// ordinates or the two varrays ending at "|/" (element triplets of whole numbers,
// ordinates of numbers, as many per vertex as the geometry type says). "" when so, else
// what is wrong.
std::string recordFault(const std::string &ctl) {
    const size_t head = ctl.find("TRAILING NULLCOLS (\r\n");
    const size_t geom = ctl.find("   GEOM COLUMN OBJECT");
    if (head == std::string::npos || geom == std::string::npos) return "no header";
    const size_t scalars = crlfLines(ctl.substr(head, geom - head)).size() - 1 + 2;
    const bool point = ctl.find("SDO_POINT COLUMN OBJECT") != std::string::npos;
    const size_t pointDims = ctl.find("Z            FLOAT EXTERNAL") != std::string::npos ? 3 : 2;
    const std::vector<std::string> records = loaderRecords(ctl);
    for (size_t i = 0; i < records.size(); ++i) {
        const std::string &r = records[i];
        const std::string where = "record " + std::to_string(i + 1) + ": ";
        if (point) {
            const std::vector<std::string> f = split(r, '|');
            if (f.size() != scalars + pointDims + 1 || !f.back().empty())
                return where + "field count " + std::to_string(f.size());
            for (size_t k = scalars; k < scalars + pointDims; ++k)
                if (!isNumber(f[k], false)) return where + "ordinate " + f[k];
            continue;
        }
        const size_t first = r.find("|/");
        const size_t second = first == std::string::npos ? first : r.find("|/", first + 2);
        if (second == std::string::npos || second + 2 != r.size()) return where + "varrays";
        const std::vector<std::string> head = split(r.substr(0, first), '|');
        if (head.size() < scalars || (head.size() - scalars) % 3 != 0 || head.size() == scalars)
            return where + "element info of " + std::to_string(head.size()) + " fields";
        for (size_t k = scalars; k < head.size(); ++k)
            if (!isNumber(head[k], true)) return where + "element info " + head[k];
        // The geometry type's thousands are the dimensions.
        const size_t dims = head[scalars - 2][0] == '3' ? 3 : 2;
        const std::vector<std::string> ords = split(r.substr(first + 2, second - first - 2), '|');
        if (ords.size() % dims != 0) return where + "ordinate count";
        for (const std::string &o : ords)
            if (!isNumber(o, false)) return where + "ordinate " + o;
    }
    return "";
}

// ---- Python's sqlparse -----------------------------------------------------------------------

// Splits scripts into statements as sqlparse sees them: "FILE" before each script, one
// line per statement with its leading words (CREATE and DROP with their object and name),
// and one line per column of CREATE TABLE: "COLUMN <first token> plain|odd".
const char *const kStatementLister = R"PY(
import re, sys
import sqlparse
from sqlparse import tokens as T

plain = re.compile(r'^[A-Za-z][A-Za-z0-9_]*$')


def columns(stmt):
    depth, chunk, chunks = 0, [], []
    for t in stmt.flatten():
        punct = t.ttype in T.Punctuation
        if punct and t.value == '(':
            depth += 1
            if depth == 1:
                continue
        if punct and t.value == ')':
            depth -= 1
            if depth == 0:
                chunks.append(chunk)
                break
        if depth == 1 and punct and t.value == ',':
            chunks.append(chunk)
            chunk = []
            continue
        if depth >= 1 and not t.is_whitespace:
            chunk.append(t)
    for c in chunks:
        first = c[0] if c else None
        ok = first is not None and (first.ttype in T.Name or first.ttype in T.Keyword) \
            and plain.match(first.value) and not any(t.ttype in T.Comment or t.ttype in T.String for t in c)
        print('COLUMN', first.value if first is not None else '-', 'plain' if ok else 'odd')


for path in sys.argv[1:]:
    print('FILE')
    for stmt in sqlparse.parse(open(path, 'rb').read().decode('latin-1')):
        words = [t for t in stmt.flatten() if not t.is_whitespace and t.ttype not in T.Comment]
        if not words:
            continue
        head = words[0].value.upper()
        if head in ('CREATE', 'DROP') and len(words) > 2:
            print('STATEMENT', head, words[1].value.upper(), words[2].value)
        else:
            print('STATEMENT', head)
        if head == 'CREATE' and words[1].value.upper() == 'TABLE':
            columns(stmt)
)PY";

bool haveSqlparse() {
    return opentools::run("/usr/bin/python3 -c 'import sqlparse'").status == 0;
}

// The view of each script, in order.
std::vector<std::vector<std::string>> sqlparseViews(const std::string &dir, const std::vector<std::string> &scripts) {
    const std::string lister = dir + "/list_statements.py";
    writeFile(lister, kStatementLister);
    // The scripts' own names may hold anything: the tool reads copies.
    std::string args;
    for (size_t i = 0; i < scripts.size(); ++i) {
        const std::string copy = dir + "/script" + std::to_string(i) + ".sql";
        writeFile(copy, readFile(scripts[i]));
        args += " " + opentools::quoted(copy);
    }
    const opentools::ToolRun r = opentools::run("/usr/bin/python3 " + opentools::quoted(lister) + args);
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<std::vector<std::string>> out;
    for (const std::string &line : split(r.out, '\n')) {
        if (line == "FILE")
            out.emplace_back();
        else if (!line.empty() && !out.empty())
            out.back().push_back(line);
    }
    return out;
}

class SdoEntries : public ::testing::Test {};

}  // namespace

// ---- Entries ------------------------------------------------------------------------------------

TEST_F(SdoEntries, OpenAndCloseAnswerTheirDirection) {
    Context rd(false);
    EXPECT_EQ(boSdoOpen(rd, rd.path("x.ctl").c_str(), "r", 0), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "Reading SDO-files not supported....");
    g_errors.clear();
    EXPECT_EQ(boSdoClose(rd), 0);
    ASSERT_EQ(g_errors.size(), 1u);
    EXPECT_EQ(g_errors[0], "SDO: Somebody did a booboo.");

    Context wr(true);
    EXPECT_EQ(boSdoClose(wr), 0);
    EXPECT_EQ(g_errors.back(), "SDO: Somebody did a booboo.");
    // A path that does not fit is refused, never cut.
    EXPECT_EQ(boSdoOpen(wr, wr.path(std::string(300, 'p')).c_str(), "w", 0), 0);
    EXPECT_NE(g_errors.back().find("is too long"), std::string::npos);
    ASSERT_EQ(boSdoOpen(wr, wr.path("x.ctl").c_str(), "w", 0), 1);
    EXPECT_EQ(boSdoClose(wr), 1);
}

// The model with useX 0, and with useX 1, add_exit and an SRID, byte for byte as
// committed. HV_SDO_GOLDEN=1 writes the committed files anew (read them through before
// committing).
TEST_F(SdoEntries, GoldenFilesOfASmallModel) {
    const struct {
        const char *name, *ini;
    } configs[] = {{"plain", ""}, {"3d", "useX=1\r\nadd_exit=1\r\nSRID=8307\r\n"}};
    const bool update = std::getenv("HV_SDO_GOLDEN") != nullptr;
    for (const auto &c : configs) {
        SCOPED_TRACE(c.name);
        Context wr(true, true);
        settings(wr, c.ini);
        SdoModel m;
        buildModel(m);
        ASSERT_EQ(exportModel(wr, m, wr.path("model.ctl")), 1) << (g_errors.empty() ? "" : g_errors[0]);
        const std::string golden = fixture(std::string("golden/") + c.name);
        if (update) fs::create_directories(golden);
        for (const char *kind : kKinds) {
            for (const char *ext : {"ctl", "sql"}) {
                const std::string name = std::string("model_") + kind + "." + ext;
                const std::string bytes = readFile(wr.path(name));
                if (update) writeFile(golden + "/" + name, bytes);
                EXPECT_EQ(bytes, readFile(golden + "/" + name)) << name;
                if (std::string(ext) == "ctl") {
                    EXPECT_EQ(recordFault(bytes), "") << name;
                }
            }
        }
        const std::string log = wr.log();
        EXPECT_NE(log.find("SDO: Removing field 'EMPTY', fieldlength = 0"), std::string::npos) << log;
        EXPECT_NE(log.find("SDO: Fieldname 'Date' renamed to 'Date_' (Reserved word)"), std::string::npos) << log;
    }
}

// Column names, types and the dropping of empty columns, from the values of the points.
TEST_F(SdoEntries, ColumnsFollowTheirNamesAndValues) {
    const std::string big(300, 'x');
    const struct {
        const char *field;
        std::vector<std::string> values;
        const char *column;  // the script's line, "" when the column is dropped
        const char *log;     // a line the log holds, "" for none
    } cases[] = {
        {"\xC5l-type", {"x"}, "  Al_type  CHAR(1),", "SDO: Fieldname '\xC5l-type' renamed to 'Al_type' (Invalid character(s))"},
        {"Date", {"2024"}, "  Date_  NUMBER(4),", "SDO: Fieldname 'Date' renamed to 'Date_' (Reserved word)"},
        {"S_FCODE", {"12"}, "  FCODE  NUMBER(2),", "SDO: Fieldname 'S_FCODE' renamed to 'FCODE' (Invalid character(s))"},
        {"_x", {"a"}, "  S_x  CHAR(1),", "SDO: Fieldname '_x' renamed to 'S_x' (Invalid character(s))"},
        {"GEOM", {"1"}, "  GEOM1  NUMBER(1),", "SDO: Fieldname 'GEOM' renamed to 'GEOM1' (Invalid character(s))"},
        {"V", {"5", "12.25", "7"}, "  V  NUMBER(5,2),", ""},
        {"V", {"ABC", "12345678"}, "  V  VARCHAR(8),", ""},
        {"V", {"", "  "}, "", "SDO: Removing field 'V', fieldlength = 0"},
        // The precision holds the integer digits of one value and the decimals of another.
        {"V", {"123456", "0.125"}, "  V  NUMBER(9,3),", ""},
        // A sign or a point alone is no number.
        {"V", {"-", "+", "."}, "  V  CHAR(1),", ""},
        {"V", {" -12. ", "+3"}, "  V  NUMBER(4),", ""},
        {"V", {big}, "  V  VARCHAR(300),", ""},
        // NUMBER holds at most 38 digits: a column of more is text (blanks counted), and
        // a sign or point beside 38 digits does not make a precision above 38.
        {"V", {"-" + std::string(38, '9'), "1"}, "  V  NUMBER(38),", ""},
        {"V", {std::string(36, '9') + ".5", "0.25"}, "  V  NUMBER(38,2),", ""},
        {"V", {" " + std::string(39, '9') + "  ", "1"}, "  V  VARCHAR(42),", ""},
        {"V", {std::string(37, '9') + ".5", "0.25   "}, "  V  VARCHAR(39),", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field + std::string(" ") + c.values[0].substr(0, 10));
        Context wr(true, true);
        SdoModel m;
        for (size_t i = 0; i < c.values.size(); ++i)
            m.point(static_cast<int>(i + 1), {double(i), 0, 0}, {{c.field, c.values[i]}});
        ASSERT_EQ(exportModel(wr, m, wr.path("c.ctl")), 1);
        const std::string sql = readFile(wr.path("c_point.sql"));
        const std::vector<std::string> want = *c.column ? std::vector<std::string>{c.column} : std::vector<std::string>{};
        EXPECT_EQ(columnLines(sql), want);
        if (*c.log) {
            EXPECT_NE(wr.log().find(c.log), std::string::npos) << wr.log();
        }
        EXPECT_EQ(recordFault(readFile(wr.path("c_point.ctl"))), "");
    }
    // SQL*Loader reads at most 255 characters of a field it has no length for.
    Context wr(true);
    SdoModel m;
    m.point(1, {0, 0, 0}, {{"V", big}});
    m.text(2, {0, 0, 0}, big.c_str(), 0);
    ASSERT_EQ(exportModel(wr, m, wr.path("w.ctl")), 1);
    EXPECT_NE(readFile(wr.path("w_point.ctl")).find("   V   CHAR(300) NULLIF V = BLANKS,\r\n"), std::string::npos);
    EXPECT_NE(readFile(wr.path("w_text.ctl")).find("   TXT   CHAR(300) NULLIF TXT = BLANKS,\r\n"), std::string::npos);
}

// One record of each kind, as its physical lines.
TEST_F(SdoEntries, RecordsOfEachKind) {
    const double pi = std::numbers::pi;
    const struct {
        const char *name, *ini;
        std::function<void(SdoModel &)> build;
        const char *file;
        const char *record;
    } cases[] = {
        // Three vertices to a physical line; the last one ends with the slash.
        {"four vertices", "",
         [](SdoModel &m) { m.line(1, {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{"A", "a"}}); }, "line",
         " 1|a|\r\n#2002||1|2|1|/\r\n#0.000000|0.000000|1.000000|0.000000|2.000000|0.000000|\r\n#3.000000|0.000000|/\r\n"},
        {"point", "SRID=8307",
         [](SdoModel &m) { m.point(1, {1.5, 2.25, 7}, {{"A", "a"}}); }, "point", " 1|a| 2001|8307|1.500000|2.250000|\r\n"},
        {"point in 3D without a height", "useX=1",
         [](SdoModel &m) { m.point(1, {1.5, 2.25, kHv2grNoHeight}); }, "point", " 1| 3001||1.500000|2.250000|0.000000|\r\n"},
        {"unturned text", "", [](SdoModel &m) { m.text(1, {1, 2, kHv2grNoHeight}, "Hei", 0, {{"A", "a"}}); }, "text",
         " 1|Hei|a| 2001||1.000000|2.000000|\r\n"},
        {"unturned text in 3D", "useX=1", [](SdoModel &m) { m.text(1, {1, 2, 3}, "Hei", 0); }, "text",
         " 1|Hei| 3001||1.000000|2.000000|3.000000|\r\n"},
        // One turned text turns every text into a line of two points 10 apart.
        {"turned texts", "",
         [pi](SdoModel &m) {
             m.text(1, {1, 2, kHv2grNoHeight}, "Hei", pi / 2);
             m.text(2, {5, 5, kHv2grNoHeight}, "Du", 0);
         },
         "text", " 1|Hei| 2002||1|2|1|/1.000000|2.000000|1.000000|12.000000|/\r\n 2|Du| 2002||1|2|1|/5.000000|5.000000|15.000000|5.000000|/\r\n"},
        {"turned text in 3D", "useX=1", [pi](SdoModel &m) { m.text(1, {1, 2, kHv2grNoHeight}, "Hei", pi); }, "text",
         " 1|Hei| 3002||1|2|1|/1.000000|2.000000|0.000000|-9.000000|2.000000|0.000000|/\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Context wr(true);
        settings(wr, std::string(c.ini) + "\r\n");
        SdoModel m;
        c.build(m);
        ASSERT_EQ(exportModel(wr, m, wr.path("r.ctl")), 1);
        const std::string ctl = readFile(wr.path(std::string("r_") + c.file + ".ctl"));
        const size_t data = ctl.find("BEGINDATA\r\n");
        ASSERT_NE(data, std::string::npos);
        EXPECT_EQ(ctl.substr(data + 11), c.record);
        EXPECT_EQ(recordFault(ctl), "");
    }
}

// The extent of turned texts takes their second points; texts that are all empty give no
// files.
TEST_F(SdoEntries, TextTables) {
    {
        Context wr(true);
        SdoModel m;
        m.text(1, {100, 200, kHv2grNoHeight}, "A", std::numbers::pi);
        m.text(2, {110, 210, kHv2grNoHeight}, "B", 0);
        ASSERT_EQ(exportModel(wr, m, wr.path("t.ctl")), 1);
        EXPECT_NE(readFile(wr.path("t_text.sql"))
                      .find("MDSYS.SDO_DIM_ELEMENT('X', 90.000000, 120.000000, 0.001000000), \r\n       "
                            "MDSYS.SDO_DIM_ELEMENT('Y', 200.000000, 210.000000, 0.001000000)"),
                  std::string::npos);
    }
    Context wr(true);
    SdoModel m;
    m.text(1, {1, 2, 0}, "", 0.5, {{"A", "a"}});
    m.point(2, {1, 2, 0});
    ASSERT_EQ(exportModel(wr, m, wr.path("e.ctl")), 1);
    EXPECT_TRUE(fs::exists(wr.path("e_point.ctl")));
    EXPECT_FALSE(fs::exists(wr.path("e_text.ctl")));
    EXPECT_FALSE(fs::exists(wr.path("e_text.sql")));
}

// Only a whole number is an SRID; any other setting fails the write before a file is made.
TEST_F(SdoEntries, TheSridIsAWholeNumber) {
    const struct {
        const char *srid;
        bool written;
        const char *inRecord;
    } cases[] = {
        {"", true, " 2001||"},
        {"8307", true, " 2001|8307|"},
        {"  8307 ", true, " 2001|8307|"},
        {"-1", true, " 2001|-1|"},
        {"1234567890123456789", true, " 2001|1234567890123456789|"},
        {"12345678901234567890", false, ""},
        {"83a7", false, ""},
        {"8307|1|2", false, ""},
        {"8307; DROP TABLE x", false, ""},
        {"+", false, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.srid);
        Context wr(true);
        settings(wr, std::string("SRID=") + c.srid + "\r\n");
        SdoModel m;
        m.point(1, {1, 2, 0});
        m.line(2, {{0, 0, 0}, {1, 1, 0}});
        EXPECT_EQ(exportModel(wr, m, wr.path("s.ctl")), c.written ? 1 : 0);
        if (c.written) {
            EXPECT_NE(readFile(wr.path("s_point.ctl")).find(c.inRecord), std::string::npos);
            EXPECT_TRUE(g_errors.empty());
        } else {
            EXPECT_FALSE(fs::exists(wr.path("s_line.ctl")));
            EXPECT_FALSE(fs::exists(wr.path("s_point.sql")));
            ASSERT_EQ(g_errors.size(), 1u);
            EXPECT_NE(g_errors[0].find("is not a whole number"), std::string::npos) << g_errors[0];
        }
    }
}

// Names that SQL would read as more than a name, and values that hold the loader's field
// and record ends. sqlparse must see exactly the script's statements with a plain name for
// every column; every record must have its fields.
TEST_F(SdoEntries, HostileNamesAndValuesStayInTheirPlace) {
    const std::vector<std::string> fields = {
        "x NUMBER); DROP TABLE y; --", "a'b", "c;d", "e\"f", "g\r\nh", "-- note", "/* i */", "Date", "S_ID",
        "a-b", "a.b", "A_B", "1st", "\xC5l-type",
    };
    const std::vector<std::string> values = {"1|2", "line\r\nbreak", "#hash", "'quoted'", "; DROP TABLE z;", "|/", "a\rb"};
    // The names the script gives the columns.
    const std::vector<std::string> names = {"x_NUMBER___DROP_TABLE_y____", "a_b", "c_d", "e_f", "g__h",
                                            "S___note", "S___i___", "Date_", "S_ID1", "a_b1", "a_b2",
                                            "A_B3", "S1st", "Al_type"};
    for (const std::string title : {"it's; DROP TABLE t; --x", "we\nird -- x", "plain"}) {
        SCOPED_TRACE(title);
        Context wr(true, true);
        settings(wr, "add_exit=1\r\n");
        SdoModel m;
        for (int i = 0; i < 3; ++i) {
            Fields f;
            for (size_t k = 0; k < fields.size(); ++k) f.push_back({fields[k], values[(k + i) % values.size()]});
            m.point(i + 1, {double(i), 1, 0}, f);
            m.line(10 + i, {{0, 0, 0}, {1, double(i), 0}}, f);
            m.text(20 + i, {1, 2, kHv2grNoHeight}, "t|x\r\ny", i * 0.5, f);
        }
        ASSERT_EQ(exportModel(wr, m, wr.path(title + ".ctl")), 1) << (g_errors.empty() ? "" : g_errors[0]);
        EXPECT_NE(wr.log().find("'|' and line ends in values of table"), std::string::npos);
        for (const char *kind : {"line", "point", "text"}) {
            SCOPED_TRACE(kind);
            const std::string ctl = readFile(wr.path(title + "_" + kind + ".ctl"));
            EXPECT_EQ(recordFault(ctl), "");
            EXPECT_EQ(loaderRecords(ctl).size(), 3u);
            std::vector<std::string> columns = columnLines(readFile(wr.path(title + "_" + kind + ".sql")));
            if (std::string(kind) == "text") columns.erase(columns.begin());
            ASSERT_EQ(columns.size(), names.size());
            for (size_t k = 0; k < names.size(); ++k) EXPECT_EQ(columns[k].substr(2, names[k].size() + 2), names[k] + "  ");
        }
        if (!haveSqlparse()) continue;
        std::vector<std::string> scripts;
        std::vector<std::vector<std::string>> wanted;
        for (const char *kind : {"line", "point", "text"}) {
            const std::string table = std::string(title == "plain" ? "PLAIN" : title[0] == 'i' ? "IT_S__DROP_TABLE_T____X" : "WE_IRD____X") +
                                      "_" + (std::string(kind) == "line" ? "LINE" : std::string(kind) == "point" ? "POINT" : "TEXT");
            std::vector<std::string> want = {"STATEMENT DROP TABLE " + table, "STATEMENT CREATE TABLE " + table,
                                             "COLUMN S_ID plain"};
            if (std::string(kind) == "text") want.push_back("COLUMN TXT plain");
            for (const std::string &n : names) want.push_back("COLUMN " + n + " plain");
            want.push_back("COLUMN GEOM plain");
            for (const char *s : {"STATEMENT DELETE", "STATEMENT INSERT"}) want.push_back(s);
            want.push_back("STATEMENT CREATE INDEX " + table + "_IDX");
            want.push_back("STATEMENT COMMIT");
            want.push_back("STATEMENT EXIT");
            wanted.push_back(want);
            scripts.push_back(wr.path(title + "_" + kind + ".sql"));
        }
        EXPECT_EQ(sqlparseViews(wr.path(""), scripts), wanted);
    }
}

// The export reads the host's objects and changes none of them, not even for a moment:
// the model exported as HLV before and after is the same file.
TEST_F(SdoEntries, HostObjectsStayAsTheyWere) {
    SdoModel m;
    buildModel(m);
    const auto hlv = [&](const char *name) {
        Context wr(true);
        vCnvSetWriteTextAttrCallBack(wr, textAttrs);
        EXPECT_EQ(boCnvChooseFormatByID(wr, 18), 1);
        EXPECT_EQ(boCnvFileOpen(wr, wr.path(name).c_str(), "w", 0), 1);
        EXPECT_EQ(boCnvFileWriteData3(wr, m.lines, m.points, m.texts, m.polygons, nullptr, nullptr), 1);
        EXPECT_EQ(boCnvFileClose(wr), 1);
        return readFile(wr.path(name));
    };
    const std::string before = hlv("before.hlv");
    ASSERT_FALSE(before.empty());
    Context wr(true);
    ASSERT_EQ(exportModel(wr, m, wr.path("model.ctl")), 1);
    EXPECT_EQ(hlv("after.hlv"), before);
}

// Objects that cannot be written are said and left out; the rest is written and the write
// answers 0. Kinds the tables do not hold are said too.
TEST_F(SdoEntries, ObjectsThatCannotBeWrittenAreSaid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Context wr(true);
    SdoModel m;
    m.line(1, {{0, 0, 0}, {nan, 1, 0}});
    m.line(2, {{0, 0, 0}, {1, 1, 0}});
    m.line(3, {});
    m.point(4, {std::numeric_limits<double>::infinity(), 0, 0});
    m.point(5, {5, 5, nan});
    TrNetsCreateNet(m.nets, 6, "");
    EXPECT_EQ(exportModel(wr, m, wr.path("n.ctl")), 0);
    // The triangle net is the road's to count: the writer only says what it left out.
    const std::vector<std::string> want = {
        "SDO: line 1 has a coordinate that is not a finite number and is not written",
        "SDO: point 4 has a coordinate that is not a finite number and is not written",
        "SDO: " + wr.path("n.ctl") + ": 1 line with fewer than two vertices not written",
    };
    EXPECT_EQ(g_errors, want);
    const std::string lines = readFile(wr.path("n_line.ctl"));
    EXPECT_EQ(loaderRecords(lines).size(), 1u);
    EXPECT_EQ(lines.find("nan"), std::string::npos);
    const std::string points = readFile(wr.path("n_point.ctl"));
    EXPECT_NE(points.find(" 1| 2001||5.000000|5.000000|\r\n"), std::string::npos) << points;
    EXPECT_EQ(readFile(wr.path("n_point.sql")).find("inf"), std::string::npos);
}

// A pair that cannot be made ends the write with the Part's message; pairs made before
// stay. A path without a folder writes in the current folder.
TEST_F(SdoEntries, WhereTheFilesGo) {
    {
        Context wr(true);
        fs::create_directories(wr.path("f_poly.sql"));  // a folder where the script would go
        SdoModel m;
        buildModel(m);
        EXPECT_EQ(exportModel(wr, m, wr.path("f.ctl")), 0);
        EXPECT_EQ(g_errors, std::vector<std::string>{"Failed to open sql/ctl file !"});
        EXPECT_FALSE(readFile(wr.path("f_line.ctl")).empty());
        EXPECT_FALSE(fs::exists(wr.path("f_point.ctl")));
    }
    Context wr(true);
    const fs::path before = fs::current_path();
    fs::current_path(wr.path(""));
    SdoModel m;
    m.point(1, {1, 2, 0});
    EXPECT_EQ(exportModel(wr, m, "here.ctl"), 1);
    fs::current_path(before);
    EXPECT_TRUE(fs::exists(wr.path("here_point.ctl")));
    EXPECT_NE(readFile(wr.path("here_point.sql")).find("-- here.sql\r\n"), std::string::npos);
}

// A write that fails (here: the process may not write past 2000 bytes) answers 0 and says
// which file, instead of leaving cut files reported as written.
TEST_F(SdoEntries, AFailedWriteFails) {
    Context wr(true);
    const std::string path = wr.path("limited.ctl");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{2000, 2000};
        setrlimit(RLIMIT_FSIZE, &limit);
        SdoModel m;
        for (int i = 0; i < 200; ++i) m.point(i + 1, {double(i), 0, 0}, {{"NAME", "a value"}});
        g_errors.clear();
        const int result = exportModel(wr, m, path);
        const bool said = g_errors.size() == 1 && g_errors[0].find("SDO: Failed to write ") == 0 &&
                          g_errors[0].find("limited_point.") != std::string::npos;
        _exit(result == 0 && said ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A line of one vertex and a polygon of two are left out and counted in the write's one
// message, as the Shape writer skips them, and the write succeeds; a closed line goes to
// the line table as a closed line (2002), not as a polygon.
TEST_F(SdoEntries, TooSmallObjectsAreCountedAndClosedLinesStayLines) {
    Context wr(true);
    SdoModel m;
    m.line(1, {{5, 5, 0}});
    LiLine *closed = m.line(2, {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}});
    vLiLineSetAsPolygon(closed, 1);
    m.polygonParts(3, {{{0, 0, 0}, {1, 1, 0}}});
    m.polygonParts(4, {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}});
    ASSERT_EQ(exportModel(wr, m, wr.path("d.ctl")), 1);
    EXPECT_EQ(g_errors, std::vector<std::string>{"SDO: " + wr.path("d.ctl") +
                                                 ": 1 line with fewer than two vertices not written; 1 polygon "
                                                 "with fewer than three corners not written"});
    const std::vector<std::string> lines = loaderRecords(readFile(wr.path("d_line.ctl")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("2002||1|2|1|/0.000000|0.000000|10.000000|0.000000|10.000000|10.000000|0.000000|0.000000|/"),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(loaderRecords(readFile(wr.path("d_poly.ctl"))).size(), 1u);
}
