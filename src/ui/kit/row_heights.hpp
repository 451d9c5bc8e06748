// The heights of a long list's rows, most of which have never been drawn:
// a row drawn once keeps the height it was measured at, every other row is
// taken to be as high as the measured ones are on average (a first guess
// until one is measured). Gives a row's top, the whole height and the row at
// a given offset in logarithmic time, so a list of a hundred thousand rows
// is scrolled as cheaply as one of ten. Pure arithmetic, no toolkit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::ui {

class RowHeights {
public:
    RowHeights(std::size_t count, int first_guess);

    std::size_t size() const { return measured_.size(); }
    // Records the height `row` was drawn at (replacing an earlier one).
    void measure(std::size_t row, int height);
    bool measured(std::size_t row) const { return measured_[row] >= 0; }
    // The height every row not measured is taken to have.
    int estimate() const;
    // Every height is a guess again (the rows re-wrap at a new width); the
    // last estimate stays the guess.
    void forget_all();

    // Offset of the row's top from the list's top; top(size()) is the
    // height of the whole list.
    std::int64_t top(std::size_t row) const;
    std::int64_t total() const { return top(size()); }
    // The row whose span holds `offset` (the first or last row for offsets
    // before or after the list). The list must not be empty.
    std::size_t row_at(std::int64_t offset) const;

private:
    void add(std::size_t row, std::int64_t height, int count);

    std::vector<int> measured_;            // -1: not measured
    std::vector<std::int64_t> sum_tree_;   // Fenwick tree of measured heights
    std::vector<int> count_tree_;          // Fenwick tree of measured rows
    std::int64_t measured_sum_ = 0;
    std::size_t measured_count_ = 0;
    int guess_;
};

}  // namespace velmora::ui
