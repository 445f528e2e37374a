/*
 * Each box call escapes its text, keeps it in a shared record and then passes it to the current
 * sink, whose answer travels back to the caller. The record sits behind one mutex, while the sink
 * is a separate atomic pointer that can be swapped while other threads show messages.
 */
#include "base/msg.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "base/log.h"

namespace {

std::atomic<MsgSink> g_sink{nullptr};

struct ShownLog {
    std::mutex lock;
    std::deque<std::pair<int, std::string>> texts;  // newest at the back
    // Goes on counting when old texts drop out: after 40 messages it is 40 while texts holds 32.
    int count = 0;
};

ShownLog &shownLog() {
    // Never destroyed: boxes may still be shown by destructors at process exit.
    static ShownLog *log = new ShownLog;
    return *log;
}

void vKeepShown(int kind, const char *text) {
    ShownLog &log = shownLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.texts.emplace_back(kind, text);
    if (log.texts.size() > static_cast<size_t>(kMsgKeep)) log.texts.pop_front();
    ++log.count;
}

int iShow(int kind, const char *text, int defaultAnswer) {
    const std::string shown = strMsgEscapeControls(text);
    vKeepShown(kind, shown.c_str());
    // Loaded once, so a concurrent swap cannot turn it null between test and call. The record's
    // lock is already released here, so a sink may itself show a message or query the record.
    MsgSink sink = g_sink.load();
    return (sink ? sink : iMsgDefaultSink)(kind, shown.c_str(), defaultAnswer);
}

}  // namespace

std::string strMsgEscapeControls(const char *text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char *p = text ? text : ""; *p; ++p) {
        // Unsigned, so bytes from 0x80 up, as in UTF-8 text, do not compare as negative and get
        // escaped. Byte 0x1B becomes "\x1B".
        const auto c = static_cast<unsigned char>(*p);
        if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int iMsgDefaultSink(int, const char *text, int defaultAnswer) {
    // The log's own failure boxes arrive here too; the log refuses to write them back
    // into itself, so this cannot recurse.
    if (text && sLogGetFile()[0]) iLogPrintf("%s", text);
    return defaultAnswer;
}

int iMsgError(const char *text) { return iShow(kMsgError, text, 1); }

void vMsgInfo(const char *text) { iShow(kMsgInfo, text, 1); }

int boMsgYesNo(const char *text, int defaultYes) {
    // Any answer but 1 counts as No.
    return iShow(kMsgYesNo, text, defaultYes != 0 ? 1 : 0) == 1 ? 1 : 0;
}

int iMsgYesNoCancel(const char *text, int defaultButton) {
    int def = (defaultButton == 0 || defaultButton == -1) ? defaultButton : 1;
    int answer = iShow(kMsgYesNoCancel, text, def);
    // An unexpected answer from a sink becomes Cancel.
    return (answer == 1 || answer == 0) ? answer : -1;
}

MsgSink pMsgSetSink(MsgSink sink) { return g_sink.exchange(sink); }

int iMsgShownCount() {
    ShownLog &log = shownLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return log.count;
}

std::string strMsgShown(int back) {
    ShownLog &log = shownLog();
    std::lock_guard<std::mutex> guard(log.lock);
    if (back < 0 || static_cast<size_t>(back) >= log.texts.size()) return "";
    // With 3 texts kept, back 0 reads index 2. The copy is made under the lock.
    return log.texts[log.texts.size() - 1 - back].second;
}

int iMsgShownKind(int back) {
    ShownLog &log = shownLog();
    std::lock_guard<std::mutex> guard(log.lock);
    if (back < 0 || static_cast<size_t>(back) >= log.texts.size()) return -1;
    return log.texts[log.texts.size() - 1 - back].first;
}

void vMsgClearShown() {
    ShownLog &log = shownLog();
    std::lock_guard<std::mutex> guard(log.lock);
    log.texts.clear();
    log.count = 0;
}
