// Figures over a bench's iterations: every figure a bench prints is the median of its
// iterations with the minimum and maximum beside it, so one noisy run on a shared machine
// cannot pass for the result.
#pragma once

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

struct Samples {
    std::vector<double> values;

    void add(double v) { values.push_back(v); }
    [[nodiscard]] bool empty() const { return values.empty(); }
    [[nodiscard]] double median() const {
        std::vector<double> v = values;
        std::sort(v.begin(), v.end());
        const std::size_t n = v.size();
        if (n == 0) return 0;
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }
    [[nodiscard]] double min() const {
        return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
    }
    [[nodiscard]] double max() const {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    }
    // One line: "label  median  [min – max]  (n iterations)" with `format` for each figure.
    void print(const char* label, const char* format, double scale = 1) const {
        if (values.empty()) return;
        const std::string line = std::string("  %-34s ") + format + "  [" + format + " – " +
                                 format + "]  (%zu iterations)\n";
        std::printf(line.c_str(), label, median() * scale, min() * scale, max() * scale,
                    values.size());
    }
};

} // namespace bench
