// The PXY file in both directions: header and point rows, without host objects.
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "base/num.h"
#include "base/thread.h"
#include "formats/survey/common/survey_io.h"
#include "formats/survey/pxy/pxy.h"

namespace {

// White space: the blank and \t \n \v \f \r, which lie together.
bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// The text without white space at either end. Columns mostly end in blanks, or are
// blank: runs of eight blanks are passed over at a time.
std::string_view trimmedView(std::string_view text) {
    constexpr uint64_t kBlanks = 0x2020202020202020ULL;
    const auto blanks8 = [&](size_t at) {
        uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        return word == kBlanks;
    };
    size_t first = 0, end = text.size();
    while (end >= first + 8 && blanks8(end - 8)) end -= 8;
    while (end > first && isSpace(text[end - 1])) --end;
    while (first < end && isSpace(text[first])) ++first;
    return text.substr(first, end - first);
}

std::string trimmed(std::string_view text) {
    return std::string(trimmedView(text));
}

// Rows go through the stream's buffer; the close flushes it and reports a failed write.
void vPutLine(FILE *out, const std::string &line) { vSurveyPutLine(out, line); }

}  // namespace

void vPxyReadHeader(TextReader *in, PxyFileRecord &record) {
    std::string line;
    if (!boSurveyReadLine(in, line)) return;
    record.fileType = trimmed(svSurveyColumns(line, 1, 16));
    record.version = trimmed(svSurveyColumns(line, 18, 22));
    record.date = trimmed(svSurveyColumns(line, 24, 33));
    if (boSurveyReadLine(in, line)) record.headerLine2 = line.substr(0, 39);
}

const char *sPxyParsePointRow(std::string_view line, PxyPointRecord *point, int *separator) {
    std::string_view north = svSurveyColumns(line, 15, 26);
    std::string_view east = svSurveyColumns(line, 28, 39);
    std::string_view height = svSurveyColumns(line, 41, 50);
    // A name, north or east that ran over its columns leaves no blank before the next
    // column, whose number would be read from the wrong characters. (The separator after
    // the height is not asked for: earlier writers put the missing height -99999.0000 in
    // 11 characters, which still reads as missing.)
    for (int column : {14, 27, 40}) {
        if (!boSurveyIsBlank(svSurveyColumns(line, column, column))) {
            if (separator) *separator = column;
            return "separator";
        }
    }
    // Each column holds one number and nothing else: "6643000,500", "nan" or an empty
    // column is no number, never 0.
    double x = 0, y = 0, z = 0;
    if (eSurveyNumber(north, &y) != SurveyNum::kOk) return "north";
    if (eSurveyNumber(east, &x) != SurveyNum::kOk) return "east";
    if (eSurveyNumber(height, &z) != SurveyNum::kOk) return "height";
    // The texts go into the record's own strings, whose memory is kept from row to row.
    point->x = x;
    point->y = y;
    point->z = z;
    point->name.assign(trimmedView(svSurveyColumns(line, 1, 13)));
    point->code.assign(trimmedView(svSurveyColumns(line, 52, 59)));
    const std::string_view flag = svSurveyColumns(line, 61, 61);
    point->flag = flag.empty() ? ' ' : flag[0];
    point->remark.assign(trimmedView(svSurveyColumns(line, 63, 74)));
    return nullptr;
}

namespace {

// Rows passed from one thread to another in batches: one side fills a batch while the
// other works through the one before it. A batch's records keep the memory of their
// texts as the batches go round.
struct RowBatch {
    std::vector<PxyPointRecord> rows;
    size_t count = 0;

    // The next record to fill: the batch's own, or a new one.
    PxyPointRecord &next() {
        if (count == rows.size()) rows.emplace_back();
        return rows[count];
    }
};

class RowRelay {
public:
    static constexpr size_t kRows = 2048;

    // The filling side: hands the batch over (receiving an empty one back) once the
    // other side has taken the one before. False when the other side stopped.
    bool hand(RowBatch &batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !ready_ || stopped_; });
        if (stopped_) return false;
        std::swap(batch, slot_);
        batch.count = 0;
        ready_ = true;
        lock.unlock();
        changed_.notify_all();
        return true;
    }
    // The filling side: no batch follows.
    void close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closed_ = true;
        }
        changed_.notify_all();
    }
    // The working side: the next batch in place of the one worked through; false once
    // the filling side closed and every batch was taken.
    bool take(RowBatch &batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return ready_ || closed_; });
        if (!ready_) return false;
        std::swap(batch, slot_);
        ready_ = false;
        lock.unlock();
        changed_.notify_all();
        return true;
    }
    // Either side: the other stops at its next hand-over.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
            closed_ = true;
        }
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    RowBatch slot_;
    bool ready_ = false;
    bool closed_ = false;
    bool stopped_ = false;
};

// Runs there on a thread of its own and here on this one, both with one relay: one
// side fills batches and closes the relay at its end, the other works through them.
// The first exception of either stops both and goes on from here. False, and nothing
// run, when no thread can be had.
template <class There, class Here>
bool boRelayRows(There there, Here here) {
    RowRelay relay;
    std::exception_ptr failure;
    std::thread helper;
    try {
        helper = tThreadStart([&] {
            try {
                there(relay);
            } catch (...) {
                failure = std::current_exception();
                relay.stop();
            }
        });
    } catch (const std::system_error &) {
        return false;
    }
    try {
        here(relay);
    } catch (...) {
        relay.stop();
        helper.join();
        throw;
    }
    helper.join();
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace

void vPxyReadPointRows(TextReader *in, PxyFileRecord &record, int firstLineNo) {
    int lineNo = firstLineNo;
    std::string line;
    // One row into batch: false at the end of the input.
    const auto readRow = [&](RowBatch &batch) {
        if (!boSurveyReadLine(in, line)) return false;
        const int at = lineNo++;
        if (boSurveyIsBlank(line)) return true;
        int separator = 0;
        if (const char *column = sPxyParsePointRow(line, &batch.next(), &separator)) {
            record.errors.push_back({at, separator ? nullptr : column, separator});
        } else {
            ++batch.count;
        }
        return true;
    };
    if (!record.take) {
        // Rows kept in the record: read one by one.
        RowBatch batch;
        while (readRow(batch)) {
            if (batch.count) vPxyKeepRow(record, std::move(batch.rows[0]));
            batch.count = 0;
        }
        return;
    }
    // Reading and taking a row cost about the same: the rows are read on a thread of
    // their own (which alone touches the input and record.errors until it ends) while
    // this one takes them in order.
    const auto fillBatch = [&](RowBatch &batch) {
        bool more = true;
        while (batch.count < RowRelay::kRows && (more = readRow(batch))) {}
        return more;
    };
    const auto takeAll = [&](RowBatch &batch) {
        for (size_t i = 0; i < batch.count; ++i) record.take(std::move(batch.rows[i]));
        batch.count = 0;
    };
    // Lines too long to keep are counted per thread: those of the reading thread are
    // counted again on this one, where the road asks for them.
    unsigned leftOut = 0;
    const bool relayed = boRelayRows(
        [&](RowRelay &relay) {
            const unsigned before = uTextRdLinesLeftOut();
            RowBatch batch;
            for (bool more = true; more;) {
                more = fillBatch(batch);
                if (batch.count && !relay.hand(batch)) break;
            }
            leftOut = uTextRdLinesLeftOut() - before;
            relay.close();
        },
        [&](RowRelay &relay) {
            RowBatch batch;
            while (relay.take(batch)) takeAll(batch);
        });
    if (relayed) {
        for (unsigned i = 0; i < leftOut; ++i) vTextRdNoteLineLeftOut();
        return;
    }
    RowBatch batch;
    for (bool more = true; more;) {
        more = fillBatch(batch);
        takeAll(batch);
    }
}

void vPxyKeepRow(PxyFileRecord &record, PxyPointRecord &&point) {
    if (record.take) {
        record.take(std::move(point));
    } else {
        record.points.push_back(std::move(point));
    }
}

PxyFileRecord pPxyFileRead(TextReader *in) {
    PxyFileRecord record;
    vPxyReadHeader(in, record);
    vPxyReadPointRows(in, record, 3);
    return record;
}

void vPxyTodayUtc(int *year, int *month, int *day) {
    const time_t now = time(nullptr);
    struct tm utc {};
    gmtime_r(&now, &utc);
    *year = utc.tm_year + 1900;
    *month = utc.tm_mon + 1;
    *day = utc.tm_mday;
}

std::string strPxyHeaderLine1(int year, int month, int day) {
    const std::string date = fmt::format("{0:4}-{1:0>2}-{2:0>2}", year, month, day);
    return fmt::format("{0:14}  ,{1:5},{2:10},{3:40},", "XYZ-COORD-FILE", "V1.00", date, "");
}

std::string strPxyHeaderLine2() {
    return fmt::format("{0:40},,{1:32},", "", "");
}

namespace {

// The text of a number as its column takes it into buf (kNumFixedTextSize bytes): four
// decimals, or fewer when they do not fit width, or none. Returns the length; *fits is
// false when it does not fit even without decimals.
size_t numberText(double value, int width, char *buf, bool *fits) {
    int n = 0;
    for (int decimals = 4; decimals >= 0; --decimals) {
        n = iNumFormatFixed(buf, value, 0, decimals);
        if (n <= width) break;
    }
    *fits = n <= width;
    return static_cast<size_t>(n);
}

}  // namespace

bool boPxyNumberText(double value, int width, std::string *text) {
    char buf[kNumFixedTextSize];
    bool fits = false;
    text->assign(buf, numberText(value, width, buf, &fits));
    return fits;
}

namespace {

// A number's text in its column: as many of its four decimals as fit.
struct NumberText {
    char text[kNumFixedTextSize];
    size_t size;
    size_t width;
    explicit NumberText(double value, int columns) : width(static_cast<size_t>(columns)) {
        bool fits = false;
        size = numberText(value, columns, text, &fits);
    }
    // Columns taken: the width, or the whole text of one that does not fit even
    // without decimals (the row maker never gives one).
    size_t room() const { return std::max(size, width); }
    // Aligned to the left or to the right, padded with blanks.
    char *put(char *out, bool right) const {
        const size_t pad = room() - size;
        if (right) out = static_cast<char *>(std::memset(out, ' ', pad)) + pad;
        std::memcpy(out, text, size);
        out += size;
        if (!right) out = static_cast<char *>(std::memset(out, ' ', pad)) + pad;
        return out;
    }
};

// A text cut to width bytes and padded with blanks to it (host texts are
// Windows-1252: bytes are columns).
char *pPutText(char *out, std::string_view text, size_t width) {
    const size_t n = std::min(text.size(), width);
    if (n > 0) std::memcpy(out, text.data(), n);
    std::memset(out + n, ' ', width - n);
    return out + width;
}

}  // namespace

void vPxyAppendPointRow(std::string &row, const PxyPointRecord &point) {
    const double z = std::isfinite(point.z) && point.z > kHv2grHeightLimit ? point.z : kHv2grNoHeight;
    const NumberText north(point.y, 12), east(point.x, 12), height(z, 10);
    // The row's length is known before it is laid down, column by column, in place.
    const size_t at = row.size();
    row.resize(at + 13 + 1 + north.room() + 1 + east.room() + 1 + height.room() + 1 + 8 + 3 + 12 + 1);
    char *p = row.data() + at;
    p = pPutText(p, point.name, 13);
    *p++ = ' ';
    p = north.put(p, false);
    *p++ = ' ';
    p = east.put(p, false);
    *p++ = ' ';
    p = height.put(p, true);
    *p++ = ' ';
    p = pPutText(p, point.code, 8);
    *p++ = ' ';
    *p++ = point.flag;
    *p++ = ' ';
    p = pPutText(p, point.remark, 12);
    *p = ',';
}

std::string strPxyPointRow(const PxyPointRecord &point) {
    std::string row;
    vPxyAppendPointRow(row, point);
    return row;
}

bool boPxyFileWriteHeader(FILE *out) {
    int year = 0, month = 0, day = 0;
    vPxyTodayUtc(&year, &month, &day);
    vPutLine(out, strPxyHeaderLine1(year, month, day));
    vPutLine(out, strPxyHeaderLine2());
    return true;
}

void vPxyWriteRows(FILE *out, const std::function<void(const PxyRowSink &)> &make) {
    // The rows are copied into batches here and formatted and written on a thread of
    // their own, in order.
    const bool relayed = boRelayRows(
        [out](RowRelay &relay) {
            constexpr size_t kBlock = size_t{1} << 16;
            std::string block;
            RowBatch batch;
            while (relay.take(batch)) {
                for (size_t i = 0; i < batch.count; ++i) {
                    vPxyAppendPointRow(block, batch.rows[i]);
                    block += "\r\n";
                    if (block.size() >= kBlock) {
                        if (out) std::fwrite(block.data(), 1, block.size(), out);
                        block.clear();
                    }
                }
            }
            if (out && !block.empty()) std::fwrite(block.data(), 1, block.size(), out);
        },
        [&](RowRelay &relay) {
            RowBatch batch;
            bool going = true;
            make([&](const PxyPointRecord &row) {
                if (!going) return;
                batch.next() = row;
                if (++batch.count == RowRelay::kRows) going = relay.hand(batch);
            });
            if (going && batch.count) relay.hand(batch);
            relay.close();
        });
    if (!relayed) make([out](const PxyPointRecord &row) { boPxyFileWritePoint(out, row); });
}

bool boPxyFileWritePoint(FILE *out, const PxyPointRecord &point) {
    if (!out) return true;
    // One write per row; the row's memory stays for the next one.
    thread_local std::string row;
    row.clear();
    vPxyAppendPointRow(row, point);
    row += "\r\n";
    std::fwrite(row.data(), 1, row.size(), out);
    return true;
}
