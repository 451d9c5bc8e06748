/*
 * Keeps two Fenwick trees, one summing measured heights and one counting measured rows, so a row's
 * top is the measured heights above it plus the estimate for each unmeasured row there. The
 * estimate comes from running totals, so one measurement can move tops throughout the list without
 * touching other rows.
 */
#include "ui/kit/row_heights.hpp"

#include <algorithm>

namespace velmora::ui {

RowHeights::RowHeights(std::size_t count, int first_guess)
    : measured_(count, -1), sum_tree_(count + 1, 0), count_tree_(count + 1, 0), guess_(std::max(1, first_guess)) {}

// The trees count from 1, and i & (~i + 1) is the lowest set bit of i: with 8 rows, row 4 updates
// nodes 5, 6 and 8.
void RowHeights::add(std::size_t row, std::int64_t height, int count) {
    for (std::size_t i = row + 1; i < sum_tree_.size(); i += i & (~i + 1)) {
        sum_tree_[i] += height;
        count_tree_[i] += count;
    }
    measured_sum_ += height;
    measured_count_ = static_cast<std::size_t>(static_cast<std::int64_t>(measured_count_) + count);
}

void RowHeights::measure(std::size_t row, int height) {
    height = std::max(0, height);
    if (measured_[row] >= 0) {
        // The row is already counted, so only the difference goes in; measured_[row] must still
        // hold the old height here.
        add(row, height - measured_[row], 0);
    } else {
        add(row, height, 1);
    }
    measured_[row] = height;
}

int RowHeights::estimate() const {
    if (measured_count_ == 0) return guess_;
    const auto count = static_cast<std::int64_t>(measured_count_);
    // Rounds to nearest: two rows totalling 25 give 13.
    return std::max<int>(1, static_cast<int>((measured_sum_ + count / 2) / count));
}

void RowHeights::forget_all() {
    // Must precede the resets, which would make estimate() return the older guess.
    guess_ = estimate();
    std::fill(measured_.begin(), measured_.end(), -1);
    std::fill(sum_tree_.begin(), sum_tree_.end(), 0);
    std::fill(count_tree_.begin(), count_tree_.end(), 0);
    measured_sum_ = 0;
    measured_count_ = 0;
}

std::int64_t RowHeights::top(std::size_t row) const {
    row = std::min(row, size());
    std::int64_t sum = 0;
    std::int64_t count = 0;
    for (std::size_t i = row; i > 0; i -= i & (~i + 1)) {
        sum += sum_tree_[i];
        count += count_tree_[i];
    }
    return sum + (static_cast<std::int64_t>(row) - count) * estimate();
}

std::size_t RowHeights::row_at(std::int64_t offset) const {
    // Walks down the tree to the longest run of rows that ends at or
    // before `offset`; the row after that run holds it.
    const std::int64_t each = estimate();
    std::size_t ended = 0;
    std::int64_t sum = 0, count = 0;
    std::size_t step = 1;
    while (step * 2 <= size()) step *= 2;
    // With five unmeasured rows of 10 and offset 25, step 4 overshoots (40), step 2 fits (20),
    // step 1 overshoots (30): row 2.
    for (; step > 0; step /= 2) {
        const std::size_t next = ended + step;
        if (next > size()) continue;
        const std::int64_t next_sum = sum + sum_tree_[next];
        const std::int64_t next_count = count + count_tree_[next];
        if (next_sum + (static_cast<std::int64_t>(next) - next_count) * each > offset) continue;
        ended = next;
        sum = next_sum;
        count = next_count;
    }
    return std::min(ended, size() - 1);
}

}  // namespace velmora::ui
