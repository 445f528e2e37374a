// What the benchmark's generators share: a fixed pseudo-random sequence and buffered
// output whose numbers never depend on float formatting.
#pragma once

#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace bench {

// splitmix64: a small generator whose sequence is fixed by its seed.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // A whole number in [0, n).
    int64_t below(int64_t n) { return static_cast<int64_t>(next() % static_cast<uint64_t>(n)); }
};

// Output through a large buffer; every number is whole millimetres (or tenths of
// them) printed from integers, so the files never depend on float formatting.
struct Out {
    FILE *file = nullptr;
    std::string buffer;
    bool wanted;  // a path was given
    explicit Out(const char *path) : file(path ? fopen(path, "wb") : nullptr), wanted(path != nullptr) {}
    ~Out() { close(); }
    bool ok() const { return file != nullptr; }
    void put(const char *text, size_t n) {
        buffer.append(text, n);
        if (buffer.size() >= (1u << 20)) flush();
    }
    void put(const std::string &text) { put(text.data(), text.size()); }
    void printf(const char *format, ...) __attribute__((format(printf, 2, 3))) {
        char line[512];
        va_list args, again;
        va_start(args, format);
        va_copy(again, args);
        const int n = vsnprintf(line, sizeof line, format, args);
        if (n >= static_cast<int>(sizeof line)) {
            std::string long_(static_cast<size_t>(n) + 1, '\0');
            vsnprintf(long_.data(), long_.size(), format, again);
            put(long_.data(), static_cast<size_t>(n));
        } else if (n > 0) {
            put(line, static_cast<size_t>(n));
        }
        va_end(again);
        va_end(args);
    }
    void flush() {
        if (file && !buffer.empty()) fwrite(buffer.data(), 1, buffer.size(), file);
        buffer.clear();
    }
    long long close() {
        if (!file) return 0;
        flush();
        const long long size = ftell(file);
        fclose(file);
        file = nullptr;
        return size;
    }
};

// A value in thousandths as text: "-12.345".
inline std::string milli(int64_t v) {
    char text[40];
    snprintf(text, sizeof text, "%s%" PRId64 ".%03" PRId64, v < 0 ? "-" : "", (v < 0 ? -v : v) / 1000,
             (v < 0 ? -v : v) % 1000);
    return text;
}

}  // namespace bench
