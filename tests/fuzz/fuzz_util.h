// Deterministic robustness runs: seeded mutations of small valid inputs, fed to the
// readers through the same roads a host uses. Every case is numbered; a case's input
// depends only on (seed, case number, seed inputs), so a failure message names what to
// replay.
//
// The committed runs are bounded. Larger local campaigns scale them through the
// environment: HV_FUZZ_CASES=<n> runs n cases per reader, HV_FUZZ_SEED=<s> another seed,
// HV_FUZZ_ONLY=<case> one case alone (with the test's seed), HV_FUZZ_KEEP=<dir> keeps
// each case's input there before it is run (the last file left is the one that
// crashed).
#pragma once

#include "tests/cpu_time.h"
#include "testfiles.h"
#include "tests/fuzz/fuzz_roads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace fuzz {

// The running case, told on stderr when the process dies in it (a sanitizer report, a
// signal), where the test's own messages are never printed.
inline char g_current[256];

inline void tellCurrent() {
    if (g_current[0]) {
        const ssize_t n = ::write(2, g_current, std::strlen(g_current));
        (void)n;
    }
}

inline void onFatalSignal(int sig) {
    tellCurrent();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

inline void installDeathReport() {
    static bool done = false;
    if (done) return;
    done = true;
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(tellCurrent);
#endif
    for (int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) std::signal(sig, onFatalSignal);
}

// Case count of a run: the environment's HV_FUZZ_CASES, else the committed default.
inline int caseCount(int fallback) {
    const char *env = std::getenv("HV_FUZZ_CASES");
    return env && *env ? std::atoi(env) : fallback;
}

inline uint64_t seedOf(uint64_t fallback) {
    const char *env = std::getenv("HV_FUZZ_SEED");
    return env && *env ? std::strtoull(env, nullptr, 0) : fallback;
}

// The case to run alone, -1 for all.
inline int onlyCase() {
    const char *env = std::getenv("HV_FUZZ_ONLY");
    return env && *env ? std::atoi(env) : -1;
}

// Mutations over a byte string. Text mutations keep an eye on the line structure the
// readers parse (numbers, separators, line ends); binary ones on 32-bit little-endian
// fields.
class Mutator {
public:
    // Inputs stay below this size, so a case never needs much memory of its own.
    static constexpr size_t kMaxInput = 1u << 20;

    explicit Mutator(uint64_t seed) : rng_(seed) {}

    size_t below(size_t n) { return n ? static_cast<size_t>(rng_() % n) : 0; }
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }

    // One to a few mutations of a text input; other seeds may lend pieces.
    std::string mutateText(std::string s, const std::vector<std::string> &seeds) {
        const int steps = 1 + static_cast<int>(below(4));
        for (int i = 0; i < steps; ++i) {
            textStep(s, seeds);
            if (s.size() > kMaxInput) s.resize(kMaxInput);
        }
        return s;
    }

    // The same for a binary input.
    std::string mutateBinary(std::string s) {
        const int steps = 1 + static_cast<int>(below(4));
        for (int i = 0; i < steps; ++i) binaryStep(s);
        return s;
    }

    // A random string over the given pieces (tokens), count pieces long.
    std::string tokens(const std::vector<std::string> &pieces, size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i) out += pieces[below(pieces.size())];
        return out;
    }

private:
    // Numbers that readers must take without overflow or unbounded work.
    std::string hugeNumber() {
        static const char *const numbers[] = {
            "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
            "99999999999999999999999", "-1", "-2", "0", "1e308", "-1e308", "1e-320",
            "1e999", "nan", "inf", "-inf", "1.7976931348623157e308", "65536", "65535",
            "32767", "-32768", "16777217", "1000000000", "9223372036854775807",
            "0.000000000000000000000000001", "1E+", "--1", "+-", "0x7fffffff", ".", "1.2.3"};
        return numbers[below(sizeof numbers / sizeof numbers[0])];
    }

    char anyByte() {
        static const char special[] = {'\0', '\r', '\n', '\t', ' ', ',', ';', ':', '[', ']', '/',
                                       '\\', '"', '=', '(', ')', '-', '+', '.', '%', '\xff', '\x80',
                                       '\xe6', '\xd8', '\x1a', '_', '#', '*'};
        if (chance(50)) return special[below(sizeof special)];
        return static_cast<char>(below(256));
    }

    // Start of a random line and its end (exclusive of the line break).
    void randomLine(const std::string &s, size_t &begin, size_t &end) {
        const size_t at = below(s.size() + 1);
        begin = s.rfind('\n', at ? at - 1 : 0);
        begin = (begin == std::string::npos || at == 0) ? 0 : begin + 1;
        end = s.find('\n', begin);
        if (end == std::string::npos) end = s.size();
    }

    // A run of digits or a number somewhere, replaced by another number.
    void replaceNumber(std::string &s) {
        if (s.empty()) {
            s = hugeNumber();
            return;
        }
        size_t at = below(s.size());
        size_t tries = 0;
        while (tries++ < s.size() && !(s[at] >= '0' && s[at] <= '9')) at = (at + 1) % s.size();
        size_t begin = at, end = at;
        while (begin > 0 && (std::isdigit(static_cast<unsigned char>(s[begin - 1])) || s[begin - 1] == '.' ||
                             s[begin - 1] == '-'))
            --begin;
        while (end < s.size() && (std::isdigit(static_cast<unsigned char>(s[end])) || s[end] == '.')) ++end;
        if (end == begin) end = begin + 1 <= s.size() ? begin + 1 : begin;
        s.replace(begin, end - begin, hugeNumber());
    }

    void textStep(std::string &s, const std::vector<std::string> &seeds) {
        switch (below(16)) {
        case 0:  // flip a bit
            if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
            break;
        case 1:  // set a byte
            if (!s.empty()) s[below(s.size())] = anyByte();
            break;
        case 2: {  // insert a long run of one character
            static const size_t lengths[] = {255, 256, 257, 1023, 1024, 4096, 9999, 10000, 10001, 70000, 300000};
            const char c = chance(30) ? '9' : anyByte();
            s.insert(below(s.size() + 1), std::string(lengths[below(std::size(lengths))], c));
            break;
        }
        case 3: {  // delete a range
            if (s.empty()) break;
            const size_t at = below(s.size());
            s.erase(at, 1 + below(chance(70) ? 8 : s.size() - at));
            break;
        }
        case 4:  // truncate
            s.resize(below(s.size() + 1));
            break;
        case 5: {  // duplicate a line, sometimes many times
            size_t b, e;
            randomLine(s, b, e);
            std::string line = s.substr(b, e - b) + "\n";
            size_t times = chance(20) ? 1 + below(2000) : 1 + below(3);
            times = std::min(times, 1 + kMaxInput / 2 / line.size());
            std::string block;
            for (size_t i = 0; i < times; ++i) block += line;
            s.insert(b, block);
            break;
        }
        case 6:
        case 7:  // a number becomes a huge, negative or malformed one
            replaceNumber(s);
            break;
        case 8:  // NUL byte
            s.insert(below(s.size() + 1), 1, '\0');
            break;
        case 9: {  // line breaks turn into lone CR, or a lone CR appears
            if (chance(50)) {
                for (char &c : s)
                    if (c == '\n' && chance(50)) c = '\r';
            } else {
                s.insert(below(s.size() + 1), 1, '\r');
            }
            break;
        }
        case 10: {  // 8-bit bytes
            const size_t n = 1 + below(8);
            for (size_t i = 0; i < n && !s.empty(); ++i) s[below(s.size())] = static_cast<char>(0x80 + below(128));
            break;
        }
        case 11: {  // delete a line
            size_t b, e;
            randomLine(s, b, e);
            s.erase(b, e - b + (e < s.size() ? 1 : 0));
            break;
        }
        case 12: {  // a line of another seed, put anywhere between lines
            const std::string &other = seeds[below(seeds.size())];
            size_t b, e;
            randomLine(other, b, e);
            size_t sb, se;
            randomLine(s, sb, se);
            s.insert(sb, other.substr(b, e - b) + "\n");
            break;
        }
        case 13: {  // swap two lines' halves: cut the text at a line and append the start
            size_t b, e;
            randomLine(s, b, e);
            s = s.substr(b) + s.substr(0, b);
            break;
        }
        case 14: {  // insert a few separators or blanks
            static const char *const bits[] = {",", ";", " ", "\t", ",,,,,,,,,,,,,,,,", ";;;;;;;;", "  ", "\r\n", ":", "="};
            s.insert(below(s.size() + 1), bits[below(std::size(bits))]);
            break;
        }
        default: {  // a number inserted somewhere
            s.insert(below(s.size() + 1), (chance(50) ? " " : "") + hugeNumber());
            break;
        }
        }
    }

    void put32(std::string &s, size_t at, uint32_t v) {
        for (int i = 0; i < 4 && at + i < s.size(); ++i) s[at + i] = static_cast<char>(v >> (8 * i));
    }

    void binaryStep(std::string &s) {
        static const uint32_t words[] = {0u, 1u, 0xffffffffu, 0x7fffffffu, 0x80000000u, 0xfffffffeu,
                                          0x10000u, 0xffffu, 0x7ff00000u, 0x3ff00000u, 1000000000u, 255u};
        switch (below(9)) {
        case 0:
            if (!s.empty()) s[below(s.size())] ^= static_cast<char>(1u << below(8));
            break;
        case 1:
            if (!s.empty()) s[below(s.size())] = static_cast<char>(below(256));
            break;
        case 2:
        case 3:  // a 32-bit field (aligned or not) gets an extreme value
            if (s.size() >= 4) {
                size_t at = below(s.size() - 3);
                if (chance(70)) at &= ~size_t{3};
                put32(s, at, words[below(std::size(words))]);
            }
            break;
        case 4:
            s.resize(below(s.size() + 1));
            break;
        case 5: {  // delete a block
            if (s.empty()) break;
            const size_t at = below(s.size());
            s.erase(at, 1 + below(std::min<size_t>(64, s.size() - at)));
            break;
        }
        case 6: {  // insert bytes
            const size_t n = 1 + below(chance(10) ? 5000 : 16);
            std::string bytes;
            for (size_t i = 0; i < n; ++i) bytes += static_cast<char>(below(256));
            s.insert(below(s.size() + 1), bytes);
            break;
        }
        case 7: {  // duplicate a block
            if (s.empty()) break;
            const size_t at = below(s.size());
            const size_t len = 1 + below(std::min<size_t>(128, s.size() - at));
            s.insert(below(s.size() + 1), s.substr(at, len));
            break;
        }
        default: {  // an 8-byte double field gets an extreme value
            if (s.size() >= 8) {
                static const uint64_t doubles[] = {0x7ff8000000000000ull, 0x7ff0000000000000ull,
                                                   0xfff0000000000000ull, 0x7fefffffffffffffull,
                                                   0x0000000000000001ull, 0xc1e0000000000000ull};
                const size_t at = below(s.size() - 7) & ~size_t{7};
                const uint64_t v = doubles[below(std::size(doubles))];
                put32(s, at, static_cast<uint32_t>(v));
                put32(s, at + 4, static_cast<uint32_t>(v >> 32));
            }
            break;
        }
        }
    }

    std::mt19937_64 rng_;
};

// The running test's own run folder, removed with the object.
class TempDir : public RunDir {
public:
    TempDir() : RunDir(testName()) {}

private:
    static std::string testName() {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string(info->test_suite_name()) + "_" + info->name();
    }
};

// The road options of a case: in one case of four, options of random bytes (a read
// extent, environment keys, reader settings, an attribute mode); else the plain road.
// Drawn after the case's mutations, so the inputs stay those of the plain runs.
inline ReadOptions someOptions(Mutator &m) {
    if (!m.chance(25)) return {};
    uint8_t bytes[7];
    for (uint8_t &b : bytes) b = static_cast<uint8_t>(m.below(256));
    return readOptionsOf(bytes);
}

// The seed of case i of a run: independent streams per case, so one case replays alone.
inline uint64_t caseSeed(uint64_t runSeed, int i) {
    uint64_t z = runSeed + 0x9e3779b97f4a7c15ull * static_cast<uint64_t>(i + 1);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

// Keeps a case's input in HV_FUZZ_KEEP (when set) before it runs.
inline void keepInput(const std::string &name, const std::string &bytes) {
    const char *dir = std::getenv("HV_FUZZ_KEEP");
    if (dir && *dir) testfiles::writeFile(std::string(dir) + "/" + name, bytes);
}

// Runs body(case, mutator) for every case of the run (or the one named by HV_FUZZ_ONLY);
// a case that takes longer than slowMs fails the test with its number. Fatal failures
// inside body stop the run, and the trace names the case.
inline void runCases(const char *what, uint64_t seed, int cases,
                     const std::function<void(int, Mutator &)> &body, int slowMs = 5000) {
    installDeathReport();
    const int only = onlyCase();
    for (int i = 0; i < cases; ++i) {
        if (only >= 0 && i != only) continue;
        const std::string where = std::string(what) + ": seed " + std::to_string(seed) + " case " +
                                  std::to_string(i) + " (replay: HV_FUZZ_SEED=" + std::to_string(seed) +
                                  " HV_FUZZ_ONLY=" + std::to_string(i) + ")";
        std::snprintf(g_current, sizeof g_current, "\nfuzz: died in %s\n", where.c_str());
        SCOPED_TRACE(where);
        Mutator m(caseSeed(seed ^ std::hash<std::string>{}(what), i));
        const double start = testing_time::cpuSeconds();
        body(i, m);
        const double ms = (testing_time::cpuSeconds() - start) * 1000.0;
        EXPECT_LT(ms, slowMs) << "slow case";
        if (::testing::Test::HasFatalFailure()) break;
    }
    g_current[0] = 0;
}

}  // namespace fuzz
