// Lookup of user-visible texts. Without a table every text shows as written; a table
// installed by the host (or a test) maps English texts to their translations.
#include "platform/hlvlib/hlvlib.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace {

std::mutex gMutex;
std::unordered_map<std::string, std::string> gTable;

} // namespace

extern "C" {

const char* sHlvPoGetText(const char* text) {
    if (!text) return "";
    std::lock_guard<std::mutex> lock(gMutex);
    if (gTable.empty()) return text;
    try {
        auto it = gTable.find(text);
        return it == gTable.end() ? text : it->second.c_str();
    } catch (...) {
        return text;
    }
}

void vHlvPoSetTranslations(const HlvPoEntry* entries, int count) {
    std::lock_guard<std::mutex> lock(gMutex);
    gTable.clear();
    if (!entries || count <= 0) return;
    try {
        for (int i = 0; i < count; ++i) {
            if (!entries[i].english || !entries[i].translated) continue;
            gTable.emplace(entries[i].english, entries[i].translated);
        }
    } catch (...) {
        gTable.clear();
    }
}

} // extern "C"
