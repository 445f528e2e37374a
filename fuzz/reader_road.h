// A reader's file set made from a fuzzer's input, and the checks every target applies
// on the host's roads. Shared by the reader targets (reader.cpp) and the read-then-write
// target (readwrite.cpp); the roads themselves are the ones the bounded suites drive
// (tests/fuzz/fuzz_roads.h).
#pragma once

#include "fuzz/reader_row.h"
#include "tests/fuzz/fuzz_roads.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// A broken promise of the module: said on stderr, then the process aborts, which
// libFuzzer keeps as a crash with the input that caused it.
[[noreturn]] inline void fail(const char *format, ...) {
    std::fputs("fuzz: ", stderr);
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
    if (!g_errors.empty()) std::fprintf(stderr, "fuzz: the module said: %s\n", g_errors.front().c_str());
    std::abort();
}

// The parts of a list separated by sep.
inline std::vector<std::string> splitList(std::string_view list, char sep) {
    std::vector<std::string> out;
    while (!list.empty()) {
        const size_t end = list.find(sep);
        out.emplace_back(list.substr(0, end));
        list.remove_prefix(end == std::string_view::npos ? list.size() : end + 1);
    }
    return out;
}

// The bytes of a file; nullopt when there is none.
inline std::optional<std::string> slurp(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spill(const std::string &path, const void *data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char *>(data), static_cast<std::streamsize>(size));
    if (!out) fail("cannot write %s", path.c_str());
}

// The file set of one reader in a run's folder, made from a fuzzer's input. A single
// file is the whole input. For a set of several files, byte 0 chooses which file the
// rest of the input is (byte 0 % files) and which valid set gives the others, its
// companions ((byte 0 / files) % sets): one file is fuzzed at a time beside files that
// fit together. A set may lack a companion the format can go without (a Shape set's
// ".cpg"); only the file opened must be there.
class ReaderInput {
public:
    explicit ReaderInput(const ReaderRow &row) : row_(row), exts_(splitList(row.files, '|')) {
        if (exts_.empty()) fail("reader %s has no file extension", row.name);
        if (exts_.size() == 1) return;
        for (const std::string &base : splitList(row.sets, '|')) {
            std::vector<std::optional<std::string>> files;
            for (const std::string &ext : exts_) files.push_back(slurp(base + "." + ext));
            if (!files[0]) fail("reader %s: the valid set %s has no .%s file", row.name, base.c_str(), exts_[0].c_str());
            sets_.push_back(std::move(files));
        }
        if (sets_.empty()) fail("reader %s reads %zu files but has no valid set", row.name, exts_.size());
    }

    // Writes the file set of one input into dir; the path of the file to open, empty
    // when the input makes none.
    std::string lay(const RunDir &dir, const uint8_t *data, size_t size) const {
        if (exts_.size() == 1) {
            const std::string path = dir.path("in." + exts_[0]);
            spill(path, data, size);
            return path;
        }
        if (size == 0) return {};
        const size_t fuzzed = data[0] % exts_.size();
        const std::vector<std::optional<std::string>> &set = sets_[data[0] / exts_.size() % sets_.size()];
        for (size_t i = 0; i < exts_.size(); ++i) {
            const std::string path = dir.path("in." + exts_[i]);
            if (i == fuzzed) spill(path, data + 1, size - 1);
            else if (set[i]) spill(path, set[i]->data(), set[i]->size());
            else std::filesystem::remove(path);
        }
        return dir.path("in." + exts_[0]);
    }

    const ReaderRow &row() const { return row_; }

private:
    const ReaderRow &row_;
    std::vector<std::string> exts_;
    std::vector<std::vector<std::optional<std::string>>> sets_;  // per set, the files in the order of exts_
};

// Road options an input may carry at its end: the tag, then the seven bytes
// readOptionsOf takes (the extent, the switches and settings, the attribute mode, the
// window). The tag keeps them apart from a file's own last bytes, so that a seed is
// read as it is; the fuzzer finds the tag in the seeds that end with one.
inline constexpr char kRoadTag[] = "HVROAD";
inline constexpr size_t kRoadTagSize = sizeof kRoadTag - 1;
inline constexpr size_t kRoadTrailerSize = kRoadTagSize + 7;

// The options at the end of an input, which size then leaves out; the plain road when
// the input carries none.
inline ReadOptions takeReadOptions(const uint8_t *data, size_t &size) {
    if (size < kRoadTrailerSize || std::memcmp(data + size - kRoadTrailerSize, kRoadTag, kRoadTagSize) != 0)
        return {};
    size -= kRoadTrailerSize;
    return readOptionsOf(data + size + kRoadTagSize);
}

// A read that fails must say why.
inline void checkRead(const ReaderRow &row, int result) {
    if (result == 0 && g_errors.empty()) fail("a failed %s read reports nothing", row.name);
}

// Writes a model through the format of that id (name for messages) as dir/out/model.ext:
// the write ends in 1, or 0 with an error said; a file written with 1 that is not empty
// reads back through the format where it reads, unless the model is empty (an empty
// list is no file of most formats).
inline void writeAndReadBack(const RunDir &dir, int formatId, const char *name, const std::string &ext,
                             bool reads, const Collections &model, bool empty) {
    const std::filesystem::path out = dir.path("out");
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    const std::string path = (out / ("model." + ext)).string();
    g_errors.clear();
    const int result = exportRoad(dir, formatId, path, model);
    if (result == -1) fail("%s cannot open a new file for writing", name);
    // A close may fail after a successful write only when the writer took none of the
    // objects: then nothing is put in place, and the module says why.
    const bool tookNone = std::any_of(g_errors.begin(), g_errors.end(), [](const std::string &e) {
        return e.find("takes none of the objects, so nothing is written") != std::string::npos;
    });
    if (result == -2 && !tookNone) fail("%s: the close failed after the write succeeded", name);
    if (result == 0 && g_errors.empty()) fail("a failed %s write reports nothing", name);
    if (result != 1 && result != 0 && result != -2) fail("%s: the write gave %d", name, result);
    std::error_code ec;
    if (result != 1 || empty || !reads || std::filesystem::file_size(path, ec) == 0 || ec) return;
    g_errors.clear();
    if (importFile(dir, formatId, path) != 1) fail("%s refuses the file its writer wrote", name);
}

}  // namespace fuzz
