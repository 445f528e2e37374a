// A set of object addresses kept as runs: the example host notes every object a writer
// asks it for, and counts the distinct ones at the end. Writers walk a collection in
// order, and the host's objects of a collection lie in blocks a fixed size apart, so
// the addresses come as long runs of one step: a file of millions of objects costs a few
// hundred runs instead of eight bytes an object. Any order is counted right; only the
// memory grows when the order is random (16 bytes an address).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class AddressRuns {
public:
    void add(const void *object) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(object);
        if (!runs_.empty()) {
            Run &r = runs_.back();
            const uintptr_t last = lastOf(r);
            if (a == last) return;  // asked again at once: the same object
            if (r.count == 1 && a > r.first && a - r.first <= UINT32_MAX) {
                r.step = static_cast<uint32_t>(a - r.first);
                r.count = 2;
                return;
            }
            if (r.count > 1 && r.count < UINT32_MAX && a == last + r.step) {
                ++r.count;
                return;
            }
        }
        runs_.push_back(Run{a, 0, 1});
    }

    // The number of distinct addresses added. Runs whose spans do not overlap hold
    // distinct addresses each (a run's addresses rise); those that do are spelled out.
    size_t distinct() const {
        std::vector<Run> runs(runs_);
        std::sort(runs.begin(), runs.end(), [](const Run &x, const Run &y) { return x.first < y.first; });
        size_t total = 0;
        for (size_t i = 0; i < runs.size();) {
            size_t j = i;
            uintptr_t end = lastOf(runs[i]);
            while (j + 1 < runs.size() && runs[j + 1].first <= end) end = std::max(end, lastOf(runs[++j]));
            if (j == i) {
                total += runs[i].count;
            } else if (const uint32_t step = commonStep(runs, i, j)) {
                // The runs lie on one grid (a walk again, or a part of it) and each
                // covers its grid from its first address to its last; as they overlap
                // one after another, they cover the grid from the first to end.
                total += (end - runs[i].first) / step + 1;
            } else {
                std::vector<uintptr_t> all;
                for (size_t k = i; k <= j; ++k) {
                    for (uint32_t n = 0; n < runs[k].count; ++n) all.push_back(runs[k].first + runs[k].step * n);
                }
                std::sort(all.begin(), all.end());
                total += static_cast<size_t>(std::unique(all.begin(), all.end()) - all.begin());
            }
            i = j + 1;
        }
        return total;
    }

private:
    struct Run {
        uintptr_t first;
        uint32_t step;   // 0 while the run holds one address
        uint32_t count;  // at least 1
    };
    static uintptr_t lastOf(const Run &r) { return r.first + uintptr_t{r.step} * (r.count - 1); }

    // The step of runs i to j (sorted by their first address) when they all have it,
    // single addresses included, and all lie on the grid of that step from runs[i];
    // else 0.
    static uint32_t commonStep(const std::vector<Run> &runs, size_t i, size_t j) {
        uint32_t step = 0;
        for (size_t k = i; k <= j; ++k) {
            if (runs[k].step == 0) continue;
            if (step != 0 && runs[k].step != step) return 0;
            step = runs[k].step;
        }
        if (step == 0) return 0;
        for (size_t k = i; k <= j; ++k) {
            if ((runs[k].first - runs[i].first) % step != 0) return 0;
        }
        return step;
    }

    std::vector<Run> runs_;
};
