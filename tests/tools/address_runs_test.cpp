// The example host's count of the objects a writer asked for: every order of asking
// counts each object once.
#include "tools/address_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

// Feeds the addresses to a fresh counter in the order given, since that order is what the cases
// vary. The integers become pointers only to be passed on; no object lives there.
size_t countOf(const std::vector<uintptr_t> &addresses) {
    AddressRuns runs;
    for (uintptr_t a : addresses) runs.add(reinterpret_cast<const void *>(a));
    return runs.distinct();
}

// The reference count: a set drops repeats and ignores order, so it depends on nothing in the
// counter under test.
size_t expected(const std::vector<uintptr_t> &addresses) {
    return std::set<uintptr_t>(addresses.begin(), addresses.end()).size();
}

// Blocks of 72 bytes from chunk on, n of them.
std::vector<uintptr_t> block(uintptr_t chunk, size_t n, uintptr_t step = 72) {
    std::vector<uintptr_t> v;
    for (size_t i = 0; i < n; ++i) v.push_back(chunk + i * step);
    return v;
}

// Keeps the parts in order and their duplicates, which the cases below rely on.
std::vector<uintptr_t> join(std::initializer_list<std::vector<uintptr_t>> parts) {
    std::vector<uintptr_t> v;
    for (const auto &p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace

TEST(AddressRuns, CountsEveryObjectOnceInAnyOrder) {
    std::mt19937_64 random(3);
    // The second block starts half a step in, so the two interleave without sharing an address:
    // 1000 distinct.
    std::vector<uintptr_t> shuffled = join({block(0x100000, 500), block(0x100000 + 36, 500)});
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::vector<uintptr_t> repeats;  // random picks from a few blocks, many twice
    // 3000 picks from 700 slots, so at least 2300 of them are repeats.
    for (int i = 0; i < 3000; ++i) repeats.push_back(0x500000 + (random() % 700) * 72);
    // Off the grid, 400 + 20 + 400 asks give 420 objects. The freed block gives 15 from 16 asks.
    // Of the crossing runs, the 144 run lies wholly on the 72 grid and the 64 run meets it at 34
    // addresses, the first at 0x10000 + 72, so 700 asks give 566.
    const struct {
        const char *what;
        std::vector<uintptr_t> addresses;
    } cases[] = {
        {"nothing", {}},
        {"one", {0x1000}},
        {"a collection in order", block(0x10000, 1000)},
        {"chunks at falling addresses", join({block(0x900000, 300), block(0x300000, 300), block(0x100000, 7)})},
        {"each asked twice at once", [] {
             std::vector<uintptr_t> v;
             for (uintptr_t a : block(0x10000, 100)) v.insert(v.end(), {a, a});
             return v;
         }()},
        {"the whole walk twice", join({block(0x10000, 400), block(0x10000, 400)})},
        {"a walk and its middle again", join({block(0x10000, 400), block(0x10000 + 100 * 72, 50)})},
        {"a walk twice and an address off its grid", join({block(0x10000, 400), {0x10000 + 36}, block(0x10000, 400)})},
        {"a walk twice and a run of its step off its grid",
         join({block(0x10000, 400), block(0x10000 + 8, 20), block(0x10000, 400)})},
        {"a freed block handed out again", join({block(0x10000, 10), {0x10000 + 3 * 72}, block(0x10000 + 10 * 72, 5)})},
        {"runs of other steps across each other", join({block(0x10000, 300, 72), block(0x10000 + 8, 300, 64),
                                                         block(0x10000, 100, 144)})},
        {"descending", [] {
             // Reversed, each address lies 72 below the one before.
             std::vector<uintptr_t> v = block(0x10000, 200);
             std::reverse(v.begin(), v.end());
             return v;
         }()},
        {"shuffled", shuffled},
        {"random repeats", repeats},
    };
    for (const auto &c : cases) EXPECT_EQ(countOf(c.addresses), expected(c.addresses)) << c.what;
}
