// Bounded texts, scratch ring, tokenizers and dotted point names.
#include "base/str.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// A buffer with guard bytes behind the part handed to the function under test, so a
// write past the stated size shows up as a changed guard.
struct Guarded {
    static constexpr int kGuard = 8;
    std::vector<char> bytes;
    int size;
    explicit Guarded(int n) : bytes(static_cast<size_t>(n + kGuard), '#'), size(n) {}
    char *data() { return bytes.data(); }
    bool guardIntact() const {
        for (int i = size; i < size + kGuard; ++i)
            if (bytes[static_cast<size_t>(i)] != '#') return false;
        return true;
    }
};

// ---- Copy, append and fixed columns -------------------------------------------------

TEST(StrBounded, CopyNCutsAndTerminates) {
    struct Row {
        const char *src;
        int size;
        const char *expect;
    };
    const Row rows[] = {
        {"abc", 1, ""}, {"abc", 4, "abc"}, {"abcd", 4, "abc"}, {"", 4, ""}, {nullptr, 4, ""},
    };
    for (const Row &r : rows) {
        Guarded g(r.size);
        sStrCopyN(g.data(), r.src, r.size);
        EXPECT_STREQ(g.data(), r.expect);
        EXPECT_TRUE(g.guardIntact());
    }
    // Source later in the destination's own buffer: the copy runs forward.
    char buf[] = "xxabcdef";
    sStrCopyN(buf, buf + 2, sizeof buf);
    EXPECT_STREQ(buf, "abcdef");
}

TEST(StrBounded, CatNNeverPassesTheSize) {
    struct Row {
        const char *dst;
        const char *src;
        int size;
        const char *expect;
    };
    const Row rows[] = {
        {"ab", "cd", 5, "abcd"},
        {"ab", "cdef", 5, "abcd"},
        {"abcd", "x", 5, "abcd"},  // already full
        {"", "xyz", 1, ""},
    };
    for (const Row &r : rows) {
        Guarded g(r.size);
        std::memcpy(g.data(), r.dst, std::strlen(r.dst) + 1);
        sStrCatN(g.data(), r.src, r.size);
        EXPECT_STREQ(g.data(), r.expect);
        EXPECT_TRUE(g.guardIntact());
    }
    // A destination without a terminator inside its size is left alone.
    char full[4] = {'a', 'b', 'c', 'd'};
    sStrCatN(full, "x", 4);
    EXPECT_EQ(std::memcmp(full, "abcd", 4), 0);
}

TEST(StrBounded, PrintfNCutsAndUsesAFullStop) {
    Guarded g(6);
    sStrPrintfN(g.data(), g.size, "%s-%d", "abcdef", 42);
    EXPECT_STREQ(g.data(), "abcde");
    EXPECT_TRUE(g.guardIntact());
    char buf[32];
    EXPECT_STREQ(sStrPrintfN(buf, sizeof buf, "%.2f", 1.5), "1.50");
    EXPECT_STREQ(sStrPrintfTls("%d/%s", 7, "x"), "7/x");
    std::string longText(3000, 'a');
    EXPECT_EQ(std::strlen(sStrPrintfTls("%s", longText.c_str())), 2047u);
}

TEST(StrBounded, PrintfTlsIsPerThread) {
    char *mine = sStrPrintfTls("main");
    std::thread other([] { sStrPrintfTls("other thread"); });
    other.join();
    EXPECT_STREQ(mine, "main");
}

TEST(StrBounded, FixedColumns) {
    char field[8];
    std::memset(field, '#', sizeof field);
    sStrCopyPad(field, "AB", 5);
    EXPECT_EQ(std::string(field, 8), "AB   ###");
    sStrCopyPad(field, "ABCDEFG", 5);
    EXPECT_EQ(std::string(field, 8), "ABCDE###");

    char out[7];
    EXPECT_STREQ(sStrCopyTrim(out, "AB  CD", 4), "AB");  // dst[4] terminates
    EXPECT_STREQ(sStrCopyTrim(out, "AB\0XY", 5), "AB");  // stops at the terminator
    EXPECT_EQ(std::memcmp(out, "AB\0\0\0\0", 6), 0);
    EXPECT_STREQ(sStrCopyTrim(out, "ABCDEF", 6), "ABCDEF");

    char rec[] = "AB \0 \0XY";
    EXPECT_STREQ(sStrTrimRightN(rec, 6), "AB");
    char all[] = "    ";
    EXPECT_STREQ(sStrTrimRightN(all, 4), "");
    char keep[] = "ab  ";
    EXPECT_STREQ(sStrTrimRightN(keep, 0), "ab  ");
}

TEST(StrBounded, Trims) {
    struct Row {
        const char *in;
        const char *right;
        const char *blanks;
    };
    const Row rows[] = {
        {"  a b  ", "  a b", "a b"},
        {"\t a\t \t", "\t a\t \t", "a"},  // tabs stay for the right trim
        {" a\t  ", " a\t", "a"},
        {"   ", "", ""},
        {"", "", ""},
        {"x", "x", "x"},
    };
    for (const Row &r : rows) {
        std::string a = r.in, b = r.in;
        EXPECT_STREQ(sStrTrimRight(a.data()), r.right) << r.in;
        EXPECT_STREQ(sStrTrimBlanks(b.data()), r.blanks) << r.in;
    }
}

// ---- Scratch ring and heap texts ----------------------------------------------------

TEST(StrScratch, DupCopiesAndLargeRequestGrows) {
    vStrScratchFree();
    char *first = sStrScratchDup("kept");
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first, "kept");
    // Longer than the 32768-byte ring: the ring grows to the request plus 512 bytes,
    // and the text handed out before stays readable.
    char *big = sStrScratchAlloc(40000);
    ASSERT_NE(big, nullptr);
    std::memset(big, 'x', 40000);
    EXPECT_STREQ(first, "kept");
    // The grown ring has room for 512 more bytes before it wraps.
    char *next = sStrScratchAlloc(511);
    EXPECT_EQ(next, big + 40000);
    EXPECT_EQ(sStrScratchAlloc(1), big);  // 40511 + 1 reaches the capacity: wrap
    EXPECT_EQ(sStrScratchAlloc(-1), nullptr);
    vStrScratchFree();
    EXPECT_STREQ(sStrScratchDup("again"), "again");  // recreated on demand
}

TEST(StrScratch, WrapsAtTheCapacity) {
    vStrScratchFree();
    char *a = sStrScratchAlloc(20000);
    char *b = sStrScratchAlloc(12768);  // 20000 + 12768 reaches 32768: starts at 0
    EXPECT_EQ(a, b);
    char *c = sStrScratchAlloc(100);
    EXPECT_EQ(c, b + 12768);
    vStrScratchFree();
}

TEST(StrScratch, ConcurrentRequestsGetDistinctBytes) {
    // 4 threads of 500 texts of at most 7 bytes each stay below one ring: no text may be
    // overwritten by another thread's requests, so any overlap shows as a changed text
    // once all have made theirs. Each thread checks its own before it ends (its ring
    // ends with it).
    constexpr int kThreads = 4, kTexts = 500;
    std::barrier allMade(kThreads);
    std::vector<int> changed(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &allMade, &changed] {
            std::vector<char *> got;
            for (int i = 0; i < kTexts; ++i) {
                char text[16];
                sStrPrintfN(text, sizeof text, "t%d-%d", t, i);
                got.push_back(sStrScratchDup(text));
            }
            allMade.arrive_and_wait();
            int bad = 0;
            for (int i = 0; i < kTexts; ++i)
                bad += !got[static_cast<size_t>(i)] ||
                       got[static_cast<size_t>(i)] != "t" + std::to_string(t) + "-" + std::to_string(i);
            changed[static_cast<size_t>(t)] = bad;
        });
    }
    for (auto &th : threads) th.join();
    EXPECT_EQ(changed, std::vector<int>(kThreads, 0));
}

TEST(StrHeap, AssignAppendFree) {
    char *h = nullptr;
    EXPECT_STREQ(sStrHeapAssign(&h, "abc"), "abc");
    char *block = h;
    EXPECT_STREQ(sStrHeapAssign(&h, "xy"), "xy");
    EXPECT_EQ(h, block);  // shorter: no new block
    EXPECT_STREQ(sStrHeapAssign(&h, h + 1), "y");  // source inside the held text
    EXPECT_STREQ(sStrHeapAppend(&h, "z"), "yz");
    EXPECT_STREQ(sStrHeapAppend(&h, nullptr), "yz");
    EXPECT_STREQ(sStrHeapAppend(&h, h), "yzyz");  // appending itself
    EXPECT_EQ(sStrHeapAssign(&h, ""), nullptr);
    EXPECT_EQ(h, nullptr);
    EXPECT_STREQ(sStrHeapAppend(&h, "n"), "n");
    vStrHeapFree(&h);
    EXPECT_EQ(h, nullptr);
    vStrHeapFree(nullptr);

    int *block2 = static_cast<int *>(std::malloc(8));
    vMemFreeNull(&block2);
    EXPECT_EQ(block2, nullptr);
    EXPECT_STREQ(sStrOrEmpty(nullptr), "");
}

// ---- Comparison ---------------------------------------------------------------------

TEST(StrCompare, NoCaseFoldsWindows1252Letters) {
    struct Row {
        const char *a;
        const char *b;
        int cmp;
    };
    const Row rows[] = {
        {"abc", "ABC", 0},
        {"\xC6\xD8\xC5", "\xE6\xF8\xE5", 0},  // Nordic capitals and small letters
        {"\x8A\x9F", "\x9A\xFF", 0},          // S caron, Y diaeresis
        {"abc", "abd", -1},
        {"abd", "ABC", 1},
        {"ab", "abc", -1},
        {"", "", 0},
        {nullptr, "", 0},
        {"\xD7", "\xF7", -1},  // multiplication and division signs are no letters
    };
    for (const Row &r : rows) EXPECT_EQ(iStrCmpNoCase(r.a, r.b), r.cmp) << r.a << " " << r.b;
    EXPECT_EQ(iStrNCmpNoCase("ABCx", "abcy", 3), 0);
    EXPECT_EQ(iStrNCmpNoCase("AB", "abc", 3), -1);
    EXPECT_EQ(iStrNCmpNoCase("x", "y", 0), 0);

    const char *text = "Halvok \xD8VRE";
    EXPECT_EQ(sStrFindNoCase(text, "\xF8vre"), text + 7);
    EXPECT_EQ(sStrFindNoCase(text, "HALVOK"), text);
    EXPECT_EQ(sStrFindNoCase("ab", "abc"), nullptr);
    EXPECT_EQ(sStrFindNoCase(text, "xyz"), nullptr);
}

// ---- Delimited fields ---------------------------------------------------------------

std::vector<std::string> allFields(const char *text, char sep, int outSize = 64) {
    std::vector<std::string> fields;
    const char *cursor = text;
    std::vector<char> out(static_cast<size_t>(outSize) + Guarded::kGuard, '#');
    for (int guard = 0; guard < 100; ++guard) {
        sStrNextField(out.data(), outSize, &cursor, sep);
        for (int i = outSize; i < outSize + Guarded::kGuard; ++i)
            EXPECT_EQ(out[static_cast<size_t>(i)], '#') << "overflow in " << text;
        if (!cursor) break;
        fields.emplace_back(out.data());
    }
    return fields;
}

using Fields = std::vector<std::string>;

// The same walk through the view form, which neither copies nor cuts.
Fields viewFields(const char *text, char sep) {
    Fields fields;
    const char *cursor = text;
    for (int guard = 0; guard < 100; ++guard) {
        const std::string_view field = svStrNextField(&cursor, sep);
        if (!cursor) {
            EXPECT_TRUE(field.empty()) << text;
            break;
        }
        fields.emplace_back(field);
    }
    return fields;
}

TEST(StrFields, QuotedFieldTokenizer) {
    struct Row {
        const char *text;
        char sep;
        Fields expect;
    };
    const Row rows[] = {
        {" \"x, y\" ,z", ',', {"x, y", "z"}},
        {"a\t", '\t', {"a"}},
        {"a,b", ',', {"a", "b"}},
        {"a,,b", ',', {"a", "", "b"}},
        {"", ',', {}},
        {"a,", ',', {"a"}},  // a trailing empty field is absent
        {"\"  x  \",y", ',', {"  x", "y"}},
        {"\"  \",y", ',', {" ", "y"}},       // the first character is never cut
        {"\"a\"junk,b", ',', {"a", "b"}},  // after the closing quote up to sep: dropped
        {"\"lone", ',', {"lone"}},           // no closing quote
        {"\"", ',', {""}},
        {"\ta \t,b", ',', {"a", "b"}},       // leading tab, trailing blanks and tabs
        {"\t a,b", ',', {" a", "b"}},         // blanks behind a tab stay
        {"\t\"q\"", ',', {"q"}},             // one pair of enclosing quotes off
        {"\t\"", ',', {"\""}},               // a lone quote is no pair
        {"a\tb\t\t", '\t', {"a", "b", ""}},
        {"x;\"a;b\";c", ';', {"x", "a;b", "c"}},
    };
    for (const Row &r : rows) {
        EXPECT_EQ(allFields(r.text, r.sep), r.expect) << r.text;
        EXPECT_EQ(viewFields(r.text, r.sep), r.expect) << r.text;
    }
}

TEST(StrFields, LongFieldsAreCutAndSkipped) {
    // Out holds 4 characters: the rest of each field, quoted or not, is skipped.
    EXPECT_EQ(allFields("abcdefgh,\"ijklmn,op\",q", ',', 5), (Fields{"abcd", "ijkl", "q"}));
    EXPECT_EQ(allFields("\"abcdef", ',', 3), (Fields{"ab"}));
    EXPECT_EQ(allFields("abc,d", ',', 1), (Fields{"", ""}));
    // The cut comes before the tidying: the blanks before a cut are trimmed, and a quote
    // whose pair was cut off stays.
    EXPECT_EQ(allFields("ab   c,\"xy\"z", ',', 4), (Fields{"ab", "xy"}));
    EXPECT_EQ(allFields("\t\"ab\",c", ',', 4), (Fields{"\"a", "c"}));

    // A null cursor gives an empty field and stays null.
    const char *cursor = nullptr;
    char out[8] = "zz";
    sStrNextField(out, sizeof out, &cursor, ',');
    EXPECT_STREQ(out, "");
    EXPECT_EQ(cursor, nullptr);
}

TEST(StrFields, PlainFieldKeepsQuotesInside) {
    const char *cursor = "a\"b,c";
    char out[16];
    sStrNextPlainField(out, sizeof out, &cursor, ',');
    EXPECT_STREQ(out, "a\"b");
    const char *c2 = "x";
    EXPECT_STREQ(sStrNextFieldStatic(&c2, ','), "x");
}

TEST(StrFields, FieldByNumber) {
    char out[16];
    EXPECT_EQ(boStrGetField("a;b", ';', 1, out, sizeof out), 1);
    EXPECT_STREQ(out, "b");
    EXPECT_EQ(boStrGetField("a;b", ';', 2, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(boStrGetField("a;b", ';', -1, out, sizeof out), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(boStrGetField("", ';', i, out, sizeof out), 0);
    EXPECT_EQ(boStrGetField(nullptr, ';', 0, out, sizeof out), 0);

    EXPECT_STREQ(sStrGetField(" x ; \"y;z\" ;w", ';', 1), "y;z");
    EXPECT_STREQ(sStrGetField("x;y", ';', 5), "");
    std::string longField(2500, 'a');
    EXPECT_EQ(std::strlen(sStrGetField(longField.c_str(), ';', 0)), 1999u);

    int index = -1;
    EXPECT_EQ(boStrFindField("a;B;b", ';', "b", &index), 1);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(boStrFindField("a;b;", ';', "", &index), 0);  // the trailing empty is no field
    EXPECT_EQ(index, 0);
    EXPECT_EQ(boStrFindField("a;;b", ';', "", &index), 1);
    EXPECT_EQ(index, 1);
}

// ---- Words and key:value tokens -----------------------------------------------------

TEST(StrTokens, NextWord) {
    struct Row {
        const char *text;
        int outSize;
        const char *word;
        const char *rest;
    };
    const Row rows[] = {
        {"  abc def", 16, "abc", " def"},
        {"\t\"a b\"c", 16, "a b", "c"},
        {"\"abcdef\" x", 4, "abc", " x"},   // quoted word cut, rest behind the quote
        {"abcdef x", 4, "abc", " x"},
        {"\"open", 16, "open", ""},
        {"\xD8st\xE5 x", 16, "\xD8st\xE5", " x"},  // high bytes are letters
        {"   ", 16, "", ""},
    };
    for (const Row &r : rows) {
        Guarded g(r.outSize);
        const char *rest = nullptr;
        sStrNextWord(r.text, &rest, g.data(), r.outSize);
        EXPECT_STREQ(g.data(), r.word) << r.text;
        ASSERT_NE(rest, nullptr);
        EXPECT_STREQ(rest, r.rest) << r.text;
        EXPECT_TRUE(g.guardIntact());
    }
    const char *rest = "x";
    char out[4] = "zz";
    sStrNextWord(nullptr, &rest, out, sizeof out);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(rest, nullptr);
}

// Every key and value of a text (value "<null>" for a token without ':').
std::vector<std::pair<std::string, std::string>> allKeyValues(const char *text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::string copy = text;
    char *cursor = copy.data();
    char *value = nullptr;
    for (int guard = 0; guard < 100; ++guard) {
        char *key = sStrNextKeyValue(&cursor, &value);
        if (!key) break;
        out.emplace_back(key, value ? value : "<null>");
        if (!cursor) break;
    }
    return out;
}

using KV = std::vector<std::pair<std::string, std::string>>;

TEST(StrTokens, KeyValueTokenizer) {
    struct Row {
        const char *text;
        KV expect;
    };
    const Row rows[] = {
        {"S_FCODE:\"1 2\" S_OBJID:7", {{"S_FCODE", "1 2"}, {"S_OBJID", "7"}}},
        {"flag", {{"flag", "<null>"}}},
        {"a:b:c", {{"a", "b:c"}}},
        {"k:\"say \\\"hi\\\"\"", {{"k", "say \"hi\""}}},
        {"k:a\\\\b k2:\\n", {{"k", "a\\b"}, {"k2", "\\n"}}},  // other backslashes stay
        {"f:(a b) g:1", {{"f", "(a b)"}, {"g", "1"}}},
        {"f:((x) y) g:1", {{"f", "((x) y)"}, {"g", "1"}}},
        {"f:(a b)", {{"f", "(a b)"}}},
        {"f:(x)y g:1", {{"f", "(x)y"}, {"g", "1"}}},  // nothing after ')' is lost
        {"a:) b:2", {{"a", ")"}, {"b", "2"}}},        // a stray ')' is a character
        {"a:(open b:2", {{"a", "(open b:2"}}},        // runs to the end, inside the text
        {"a:\"lone b:2", {{"a", "\"lone b:2"}}},
        {"  a:1\t\r\n b:2 \r\n", {{"a", "1"}, {"b", "2"}}},
        {"", {}},
        {"   ", {}},
        {"k:\"\"", {{"k", ""}}},
        {"k:\"x\\\\\" n:1", {{"k", "x\\"}, {"n", "1"}}},  // escaped backslash before the quote
    };
    for (const Row &r : rows) EXPECT_EQ(allKeyValues(r.text), r.expect) << r.text;

    char *cursor = nullptr;
    char *value = nullptr;
    EXPECT_EQ(sStrNextKeyValue(&cursor, &value), nullptr);
    ASSERT_NE(value, nullptr);
    EXPECT_STREQ(value, "");

    std::string text = "a=1 b";
    char *c = text.data();
    EXPECT_STREQ(sStrNextKeyValueSep(&c, &value, '='), "a");
    EXPECT_STREQ(value, "1");
    EXPECT_STREQ(sStrNextKeyValueSep(&c, nullptr, '='), "b");  // no value wanted
    EXPECT_EQ(c, nullptr);
}

TEST(StrTokens, SplitParens) {
    std::string t = "name(inner (x))";
    char *inner = sStrSplitParens(t.data());
    ASSERT_NE(inner, nullptr);
    EXPECT_STREQ(t.c_str(), "name");
    EXPECT_STREQ(inner, "inner (x)");
    for (const char *bad : {"name", "name(x", "x)", ")", ""}) {
        std::string b = bad;
        EXPECT_EQ(sStrSplitParens(b.data()), nullptr) << bad;
        EXPECT_EQ(b, bad);
    }
}

TEST(StrTokens, AppendKeyValueRoundTrips) {
    const char *values[] = {"7",        "1 2",  "say \"hi\"", "back\\slash", "end\\",
                            "tab\there", "(x",  "a)b",        "",            "a:b",
                            "\xD8st \xE5s"};
    char buf[512] = "";
    char *cursor = buf;
    int room = sizeof buf;
    for (size_t i = 0; i < std::size(values); ++i) {
        std::string key = "K" + std::to_string(i);
        int before = room;
        int n = iStrAppendKeyValue(&cursor, &room, key.c_str(), values[i]);
        EXPECT_GT(n, 0) << values[i];
        EXPECT_EQ(before - room, n);
    }
    EXPECT_EQ(static_cast<int>(std::strlen(buf)), static_cast<int>(sizeof buf) - room);
    KV back = allKeyValues(buf);
    ASSERT_EQ(back.size(), std::size(values)) << buf;
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i].first, "K" + std::to_string(i));
        EXPECT_EQ(back[i].second, values[i]) << buf;
    }
}

TEST(StrTokens, AppendKeyValueFormsAndBounds) {
    char buf[64] = "";
    char *cursor = buf;
    int room = sizeof buf;
    EXPECT_EQ(iStrAppendKeyValueInt(&cursor, &room, "n", -12), 5);
    EXPECT_EQ(iStrAppendKeyValueDbl(&cursor, &room, "x", 2.5, 3), 6);
    EXPECT_EQ(iStrAppendKeyValueDbl(&cursor, &room, "y", 3.0, 2), 4);
    EXPECT_EQ(iStrAppendKeyValue(&cursor, &room, "t", "a\r\nb"), 7);
    EXPECT_STREQ(buf, "n:-12 x:2.5 y:3 t:a\\nb");

    // room below strlen(key)+strlen(value)+8: nothing written.
    char small[16] = "";
    cursor = small;
    room = 9;
    EXPECT_EQ(iStrAppendKeyValue(&cursor, &room, "k", "v"), 0);
    EXPECT_EQ(room, 9);
    EXPECT_STREQ(small, "");

    // An escaped value twice as long as the value: the plain bound passes, the
    // escaped token does not fit, and nothing is written past the buffer.
    Guarded g(20);
    g.data()[0] = '\0';
    cursor = g.data();
    room = g.size;
    EXPECT_EQ(iStrAppendKeyValue(&cursor, &room, "k", "\"\"\"\"\"\"\"\"\"\""), 0);
    EXPECT_TRUE(g.guardIntact());
    EXPECT_STREQ(g.data(), "");
    EXPECT_EQ(iStrAppendKeyValue(&cursor, &room, "k", "\"\"\"\"\"\""), 14);
    EXPECT_STREQ(g.data(), "k:\\\"\\\"\\\"\\\"\\\"\\\"");
    EXPECT_TRUE(g.guardIntact());
}

// ---- Code-page conversion -----------------------------------------------------------

TEST(StrCodePage, Utf8ConversionsReportTheSizeNeeded) {
    const char *ansi = "\xD8l \x80";                 // O slash, l, blank, euro
    const char *utf8 = "\xC3\x98l \xE2\x82\xAC";
    char out[16];
    EXPECT_EQ(iStrAnsiToUtf8(ansi, out, sizeof out), 8);
    EXPECT_STREQ(out, utf8);
    EXPECT_EQ(iStrUtf8ToAnsi(utf8, out, sizeof out), 5);
    EXPECT_STREQ(out, ansi);

    Guarded g(7);
    std::strcpy(g.data(), "zz");
    EXPECT_EQ(iStrAnsiToUtf8(ansi, g.data(), g.size), 8);  // one byte short
    EXPECT_STREQ(g.data(), "");
    EXPECT_TRUE(g.guardIntact());
    EXPECT_EQ(iStrUtf8ToAnsi(utf8, nullptr, 0), 5);
    EXPECT_EQ(iStrUtf8ToAnsi("bad\xC3", out, sizeof out), 5);
    EXPECT_STREQ(out, "bad?");
    EXPECT_EQ(iStrUtf8ToAnsi("\xE2\x88\x9E", out, sizeof out), 2);  // infinity: not in 1252
    EXPECT_STREQ(out, "?");

    EXPECT_STREQ(sStrUtf8ToAnsi(utf8), ansi);
    EXPECT_STREQ(sStrAnsiToUtf8(ansi), utf8);
}

// ---- Dotted point names -------------------------------------------------------------

TEST(StrNames, NameParts) {
    struct Row {
        const char *name;
        int part;
        const char *expect;
    };
    const Row rows[] = {
        {"a.b.c", 0, "a"}, {"b.c", 0, ""},      {"c", 2, "c"},   {"a.b.c", 1, "b"},
        {"x.a.b.c", 0, "a"},  // parts further left are ignored
        {"a.b  .c ", 1, "b"}, {"a.b  .c ", 2, "c"}, {"a.b.", 2, ""}, {"c", 1, ""},
        {"a.b.c", 3, ""},
    };
    for (const Row &r : rows) {
        EXPECT_STREQ(sStrNamePart(r.name, r.part), r.expect) << r.name;
        std::string_view parts[3];
        vStrNameParts(r.name, parts);
        if (r.part <= 2) {
            EXPECT_EQ(parts[r.part], r.expect) << r.name;
        }
    }
    std::string_view parts[3] = {"x", "y", "z"};
    vStrNameParts(nullptr, parts);
    for (std::string_view part : parts) EXPECT_TRUE(part.empty());
}

TEST(StrNames, JoinNameParts) {
    struct Row {
        std::string_view parts[3];
        const char *expect;
    };
    const Row rows[] = {
        {{"", "", "P1"}, "P1"},          {{"", "12", "P1"}, "12.P1"},  {{"AB", "12", "P1"}, "AB.12.P1"},
        {{"AB", "", "P1"}, "AB..P1"},    {{"AB", "", ""}, "AB.."},     {{"", "12", ""}, "12."},
        {{"A B", "1.2", "P 1"}, "A_B.1_2.P_1"},
        {{"", "", ""}, ""},
    };
    for (const Row &r : rows) {
        char joined[kStrNameSize];
        vStrJoinNameParts(joined, r.parts);
        EXPECT_STREQ(joined, r.expect);
        // The name the parts make when set one after another.
        char set[kStrNameSize] = "";
        for (int k = 0; k < 3; ++k) vStrSetNamePart(set, k, std::string(r.parts[k]).c_str());
        EXPECT_STREQ(set, r.expect);
    }
    // Long parts: cut to 99 characters, inside the buffer.
    Guarded g(kStrNameSize);
    const std::string part(150, 'p');
    const std::string_view longParts[3] = {part, part, part};
    vStrJoinNameParts(g.data(), longParts);
    EXPECT_EQ(std::string(g.data()), part.substr(0, 99));
    EXPECT_TRUE(g.guardIntact());
}

TEST(StrNames, SetNamePart) {
    struct Row {
        const char *name;
        int part;
        const char *text;
        const char *expect;
    };
    const Row rows[] = {
        {"", 2, "P1", "P1"},
        {"P1", 1, "12", "12.P1"},
        {"12.P1", 0, "AB", "AB.12.P1"},
        {"AB.12.P1", 1, "", "AB..P1"},
        {"12.P1", 1, "", "P1"},
        {"P1", 2, "a b.c", "a_b_c"},
        {"x.y.z.w", 2, "q", "y.z.q"},
    };
    for (const Row &r : rows) {
        char name[kStrNameSize];
        sStrCopyN(name, r.name, sizeof name);
        vStrSetNamePart(name, r.part, r.text);
        EXPECT_STREQ(name, r.expect) << r.name;
    }
    // Parts of 99 characters each: the whole name is cut to 99, inside the buffer.
    Guarded g(kStrNameSize);
    g.data()[0] = '\0';
    std::string part(150, 'p');
    for (int k = 0; k < 3; ++k) vStrSetNamePart(g.data(), k, part.c_str());
    EXPECT_EQ(std::strlen(g.data()), 99u);
    EXPECT_TRUE(g.guardIntact());
}

TEST(StrNames, OemFieldLayouts) {
    struct Row {
        int type;
        const char *field;  // 20 bytes
        const char *name;
    };
    const Row rows[] = {
        {3, "AB    12    P1      ", "AB.12.P1"},
        {3, "      12    P1      ", "12.P1"},
        {3, "A B   1     P 1     ", "A_B.1.P_1"},
        {2, "12      P1          ", "12.P1"},
        {2, "        P1          ", "P1"},
        {1, "P1                  ", "P1"},
        {0, "\x9D\x8F\x92 1   XXXXXXXXXXXX", "\xD8\xC5\xC6_1"},  // OEM letters to ANSI
    };
    for (const Row &r : rows) {
        char name[kStrNameSize];
        vStrOemFieldToName(r.type, r.field, name);
        EXPECT_STREQ(name, r.name) << r.field;
        if (!std::strchr(r.name, '_')) {
            char field[kStrOemFieldWidth + 1] = {};
            vStrNameToOemField(r.type, r.name, field);
            EXPECT_EQ(std::string(field, kStrOemFieldWidth), r.field) << r.name;
        }
    }
    // Columns cut the parts to their widths.
    char field[kStrOemFieldWidth + 1] = {};
    vStrNameToOemField(3, "ABCDEFGH.1234567.P123456789", field);
    EXPECT_STREQ(field, "ABCDEF123456P1234567");
    vStrNameToOemField(1, "\xD8\x80", field);
    EXPECT_EQ(std::string(field, 2), "\x9D?");  // the euro sign has no OEM byte
}

}  // namespace
