// Point-cloud CSV -> host points, and 3D lines from the rows of type Polyline.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "base/codepage.h"
#include "base/str.h"
#include "core/attrlist.h"
#include "core/guard.h"
#include "core/ledger.h"
#include "core/roads.h"
#include "formats/survey/cloudcsv/cloudcsv.h"
#include "formats/survey/common/survey_io.h"

const char *const kCsvCloudColumnNames[kCsvCloudColumns] = {
    "S_OBJID", "", "", "",
    "S_FCODE", "DateTime", "MachineId", "MachineName", "ToolName", "FocusPoint", "PoleHeight",
    "SurfaceReference", "SideReference", "CoordinateSystem", "Geoid", "PointOrigin", "RoverTilt",
    "RoverTiltValue", "RoverTiltAccuracy", "VerticalAccuracy", "HorizontalAccuracy", "Pdop",
    "Stationing", "DesignHeight", "SideOffset", "GPSOffset", "LockToSurface",
    "LockToSideReference", "HeightAdjustment", "HeightOffsetType", "HeightOffset", "Latitude",
    "Longitude", "EllipsoidHeight", "Helpline", "Number", "Type", "Attribute1Name",
    "Attribute1Value", "Attribute2Name", "Attribute2Value", "Attribute3Name", "Attribute3Value",
    "Note", "Color", "ParentId",
};

namespace {

// A line rises "level" while every vertex lies within this of the first one's height.
constexpr double kLevelTolerance = 1e-5;
constexpr int kHeightDecimals = 3;

bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr CnvLossKind kUnclosed{"row with an unclosed quote, ended at its line end",
                                       "rows with an unclosed quote, each ended at its line end"};
constexpr CnvLossKind kBadNumber{"polyline vertex with a Number outside the integer range, in no polyline",
                                        "polyline vertices with a Number outside the integer range, in no polyline"};
bool isAscii(const std::string &text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// One polyline gathered whole: its ParentId and its vertices (Number, point) in file
// order, sorted when the rows end.
struct Group {
    std::string parent;
    std::vector<std::pair<int32_t, PoPoint *>> vertices;
};

// One polyline made as its rows come: the line is made at its first vertex (so lines
// keep the order of their first rows) and takes each vertex as it is read while the
// Numbers do not fall, which is the order sorting would give them.
struct Polyline {
    LiLine *line;
    PoPoint *first;  // the first vertex, whose fields the line takes
    int32_t lastNumber;
    int32_t vertices;
    double firstZ;
    bool level;
};

struct CsvCloudReader {
    CsvCloudReader(ConverterContext *context, const CsvCloudState &file) : ctx(context), state(file) {}

    ConverterContext *ctx;
    const CsvCloudState &state;
    // Lines made as the rows come, with their index by ParentId; once a Number falls,
    // groups gathered whole instead, with theirs (either way a file of many polylines
    // stays linear).
    std::vector<Polyline> made;
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> lineIndex;
    bool gathering = false;
    PoPoint *firstPoint = nullptr;  // the first point of this read
    int64_t pointNo = 0;

    // The field of each column in the point table (-1 for the coordinates and for a
    // field the table had no room for), found or added at the first row.
    int fieldOf[kCsvCloudColumns];
    bool fieldsFound = false;

    void findFields(ViFields *fields) {
        for (int i = 0; i < kCsvCloudColumns; ++i)
            fieldOf[i] = *kCsvCloudColumnNames[i] ? iSurveyFieldIndex(fields, kCsvCloudColumnNames[i]) : -1;
        fieldsFound = true;
    }

    // One row: column is the row's fields, which it may change (texts converted in place,
    // the count made kCsvCloudColumns).
    void row(std::vector<std::string> &column, int lineNo) {
        column.resize(kCsvCloudColumns);
        for (std::string &text : column)
            if (!isAscii(text)) text = strCpFromUtf8(CodePage::Ansi, text);
        ViFields *fields = pViPFieldsGet(ctx->points);
        // An empty row holds nothing to keep.
        if (std::all_of(column.begin(), column.end(), [](const std::string &text) { return text.empty(); })) return;
        // A row whose north or east is missing or no number, or whose height is no number
        // (an empty one is a missing height), is no point: never one at 0.
        double north = 0, east = 0, height = 0;
        const SurveyNum heightRead = eSurveyNumber(column[3], &height);
        if (eSurveyNumber(column[1], &north) != SurveyNum::kOk || eSurveyNumber(column[2], &east) != SurveyNum::kOk ||
            heightRead == SurveyNum::kBad) {
            const std::string where = strCnvMessage("line %d", lineNo);
            cnvLedger(ctx).count(kSurveyRowBadNumber, where, where + ": a coordinate is missing or no number");
            return;
        }
        if (heightRead == SurveyNum::kEmpty) height = kHv2grNoHeight;
        PoPoint *point = PoPointsCreatePoint(ctx->points, static_cast<int32_t>(pointNo++), east, north, height, "", "");
        if (!firstPoint) firstPoint = point;
        // Every field exists from the first row on; a new point has no values, so its
        // empty ones need no setting.
        if (!fieldsFound) findFields(fields);
        for (int i = 0; i < kCsvCloudColumns; ++i)
            if (fieldOf[i] >= 0 && !column[i].empty()) sViFieldsSetField(fields, point, fieldOf[i], column[i].c_str());
        if (iStrCmpNoCase(column[kCsvCloudTypeColumn].c_str(), "Polyline") != 0) return;
        int32_t number = 0;
        if (!boCsvCloudParseNumber(column[kCsvCloudNumberColumn], &number)) {
            cnvLedger(ctx).count(kBadNumber,
                         strCnvMessage("%s, line %d: the Number '%s' is outside the integer range; the point "
                                       "joins no polyline",
                                       state.path.c_str(), lineNo, column[kCsvCloudNumberColumn].c_str()));
            return;
        }
        if (!point) return;
        const std::string &parent = column[kCsvCloudParentColumn];
        if (gathering) {
            gather(parent, number, point);
            return;
        }
        const auto [at, fresh] = lineIndex.try_emplace(parent, made.size());
        if (fresh) {
            // The lines of two vertices or more are numbered when the rows end; until then
            // each line's id is its place, so that no id is shared by many lines.
            const auto place = static_cast<int32_t>(made.size());
            made.push_back(Polyline{LiLinesCreate3dLine(ctx->lines, place, ""), point, number, 0,
                                    pPoPointGetP(point)->z, true});
        }
        Polyline &p = made[at->second];
        if (number < p.lastNumber) {
            gatherAll();
            return;
        }
        p.lastNumber = number;
        ++p.vertices;
        const Point3d xyz = *pPoPointGetP(point);
        if (p.line) LiLineAddP(p.line, nullptr, &xyz);
        if (!(std::fabs(xyz.z - p.firstZ) < kLevelTolerance)) p.level = false;
    }

    void gather(const std::string &parent, int32_t number, PoPoint *point) {
        const auto [at, fresh] = lineIndex.try_emplace(parent, groups.size());
        if (fresh) groups.push_back(Group{parent, {}});
        groups[at->second].vertices.emplace_back(number, point);
    }

    // A Number fell: the vertices of its line need sorting. The lines made so far go,
    // and the polyline vertices read so far, the current one included, are gathered
    // again from the fields their points hold (the texts the rows gave them), as every
    // later one will be.
    void gatherAll() {
        for (const Polyline &p : made)
            if (p.line) vLiLinesDeleteLine(ctx->lines, p.line);
        made.clear();
        made.shrink_to_fit();
        lineIndex.clear();
        gathering = true;
        ViFields *fields = pViPFieldsGet(ctx->points);
        const int type = iViFieldsIndexByName(fields, kCsvCloudColumnNames[kCsvCloudTypeColumn]);
        const int numberField = iViFieldsIndexByName(fields, kCsvCloudColumnNames[kCsvCloudNumberColumn]);
        const int parent = iViFieldsIndexByName(fields, kCsvCloudColumnNames[kCsvCloudParentColumn]);
        for (PoPoint *point = firstPoint; point; point = PoPointsGetNext(ctx->points, point)) {
            if (iStrCmpNoCase(sViFieldsGetField(fields, point, type), "Polyline") != 0) continue;
            int32_t number = 0;
            if (!boCsvCloudParseNumber(sViFieldsGetField(fields, point, numberField), &number)) continue;
            gather(sViFieldsGetField(fields, point, parent), number, point);
        }
    }

    // A line of two vertices or more gets the fields of its first vertex, and its closing
    // and height checks.
    void finish(LiLine *line, PoPoint *first, bool level) {
        vAttrCopyHostFields(pViPFieldsGet(ctx->points), pViLFieldsGet(ctx->lines), first, line);
        if (!line) return;
        boLiLineCheckAndSetAsPolygon2(line, 1, 0);
        if (level) boLiLineSetAs2dAndPreserveElements(line, kHeightDecimals);
    }

    void polylines() {
        // Ids count the lines in the order of their first rows.
        int32_t lineNo = 0;
        for (const Polyline &p : made) {
            if (p.vertices < 2) {
                if (p.line) vLiLinesDeleteLine(ctx->lines, p.line);
                continue;
            }
            if (p.line && lLiLineGetID(p.line) != lineNo) vLiLineSetID(ctx->lines, p.line, lineNo);
            ++lineNo;
            finish(p.line, p.first, p.level);
        }
        for (Group &group : groups) {
            auto &v = group.vertices;
            if (v.size() < 2) continue;
            std::stable_sort(v.begin(), v.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
            LiLine *line = LiLinesCreate3dLine(ctx->lines, lineNo++, "");
            const double firstZ = pPoPointGetP(v.front().second)->z;
            bool level = true;
            for (const auto &[number, point] : v) {
                const Point3d p = *pPoPointGetP(point);
                LiLineAddP(line, nullptr, &p);
                if (!(std::fabs(p.z - firstZ) < kLevelTolerance)) level = false;
            }
            finish(line, v.front().second, level);
        }
    }

    void run() {
        CnvLedgerEntry entry(ctx, "CSV UnicontrolCloud", state.path);
        CsvRowReader rows(state.stream);
        std::vector<std::string> raw;
        int lineNo = 0;
        bool unclosed = false;
        bool header = true;
        while (rows.next(raw, lineNo, unclosed)) {
            if (rows.leftOut()) {
                header = false;
                continue;
            }
            if (unclosed) {
                cnvLedger(ctx).count(kUnclosed,
                             strCnvMessage("%s, line %d: a quoted field is not closed before the end of the "
                                           "file; it ends at its line end",
                                           state.path.c_str(), lineNo));
            }
            if (!header) row(raw, lineNo);
            header = false;
        }
        polylines();
    }
};

}  // namespace

int CsvRowReader::peek() {
    if (pos_ == len_) {
        if (end_) return -1;
        base_ += static_cast<int64_t>(len_);
        const int64_t n = lStrmRead(stream_, block_.data(), static_cast<int64_t>(block_.size()));
        pos_ = 0;
        len_ = n > 0 ? static_cast<size_t>(n) : 0;
        if (!started_ && len_ > 0) {
            started_ = true;
            const int skip = iStrmTextStart(block_.data(), static_cast<int64_t>(len_));
            if (skip < 0) {  // UTF-16: no rows
                len_ = 0;
                end_ = true;
                return -1;
            }
            pos_ = static_cast<size_t>(skip);
            if (pos_ == len_) return peek();
        }
        if (len_ == 0) {
            end_ = true;
            return -1;
        }
    }
    return block_[pos_];
}

int CsvRowReader::get() {
    const int c = peek();
    if (c >= 0) ++pos_;
    return c;
}

bool CsvRowReader::restart(int64_t offset, int line) {
    if (lStrmSeek(stream_, offset, 0) != offset) return false;
    base_ = offset;
    pos_ = len_ = 0;
    end_ = false;
    line_ = line;
    return true;
}

bool CsvRowReader::next(std::vector<std::string> &fields, int &lineNo, bool &unclosed) {
    unclosed = false;
    leftOut_ = false;
    lineNo = line_;
    if (peek() < 0) {
        fields.clear();
        return false;
    }
    size_t taken = 0;  // bytes of the row so far
    enum { kStart, kPlain, kQuoted, kAfterQuote } state = kStart;
    // The strings of fields are filled again row after row, so they keep their room;
    // count of them belong to this row so far, field is the one being read (null
    // between fields).
    size_t count = 0;
    std::string *field = nullptr;
    size_t quoted = 0;  // bytes of field that came from inside quotes: never trimmed
    // The first line break inside a quoted field: where the field is cut, and the
    // offset and line the input goes on from, should the quote never close.
    bool broken = false;
    size_t cutAt = 0;
    int64_t resumeAt = 0;
    int resumeLine = 0;
    const auto endField = [&] {
        size_t n = field->size();
        while (n > quoted && ((*field)[n - 1] == ' ' || (*field)[n - 1] == '\t')) --n;
        field->resize(n);
        ++count;
        field = nullptr;
        quoted = 0;
        state = kStart;
    };
    const auto endRow = [&] {
        endField();
        fields.resize(count);
        return true;
    };
    for (;;) {
        if (field == nullptr) {
            if (count == fields.size()) fields.emplace_back();
            field = &fields[count];
            field->clear();
        }
        const int c = get();
        if (c < 0) {
            unclosed = state == kQuoted;
            // Every quote after the opening one came in pairs (a lone one would have
            // closed the field), so no quoted field of the lines read again runs past
            // its line: they are read a second time at most. restarted_ holds that
            // bound whatever the bytes.
            if (unclosed && broken && !restarted_ && restart(resumeAt, resumeLine)) {
                restarted_ = true;
                field->resize(cutAt);
                quoted = field->size();
            }
            return endRow();
        }
        // A row past the bound is read to the end of its line and left out.
        if (++taken > static_cast<size_t>(kTextRdLineMax)) {
            int d = c;
            while (d >= 0 && d != '\n' && d != '\r') d = get();
            if (d == '\r' && peek() == '\n') get();
            ++line_;
            fields.clear();
            leftOut_ = true;
            vTextRdNoteLineLeftOut();
            return true;
        }
        if (state == kQuoted) {
            if (c == '"') {
                if (peek() == '"') {
                    get();
                    *field += '"';
                } else {
                    state = kAfterQuote;
                    quoted = field->size();
                }
                continue;
            }
            if (c == '\n' || (c == '\r' && peek() != '\n')) {
                ++line_;
                if (!broken) {
                    broken = true;
                    cutAt = field->size() - (c == '\n' && !field->empty() && field->back() == '\r' ? 1 : 0);
                    resumeAt = base_ + static_cast<int64_t>(pos_);
                    resumeLine = line_;
                }
            }
            *field += static_cast<char>(c);
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (c == '\r' && peek() == '\n') get();
            ++line_;
            return endRow();
        }
        if (c == ',') {
            endField();
            continue;
        }
        if (state == kStart) {
            if (c == ' ' || c == '\t') continue;
            if (c == '"') {
                state = kQuoted;
                continue;
            }
            state = kPlain;
        }
        *field += static_cast<char>(c);
        if (state == kPlain) {
            // The rest of a plain field in this block up to its comma or line end, at
            // once (within the row's bound).
            const size_t room = static_cast<size_t>(kTextRdLineMax) - taken;
            const size_t limit = len_ - pos_ < room ? len_ : pos_ + room;
            size_t end = pos_;
            while (end < limit && block_[end] != ',' && block_[end] != '\n' && block_[end] != '\r') ++end;
            field->append(reinterpret_cast<const char *>(block_.data() + pos_), end - pos_);
            taken += end - pos_;
            pos_ = end;
        }
    }
}

bool boCsvCloudParseNumber(const std::string &text, int32_t *value) {
    size_t i = 0;
    while (i < text.size() && isSpace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > 2147483648LL) return false;
    }
    if (!negative && magnitude > 2147483647LL) return false;
    *value = static_cast<int32_t>(negative ? -magnitude : magnitude);
    return true;
}

int boCsvCloudRead(ConverterContext *ctx) {
    if (!ctx || ctx->direction || !ctx->formatState) return 0;
    const CsvCloudState &state = *static_cast<CsvCloudState *>(ctx->formatState);
    return cnvGuard(0, [&] {
        CsvCloudReader reader(ctx, state);
        reader.run();
        return 1;
    });
}
