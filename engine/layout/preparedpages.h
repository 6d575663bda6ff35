// What a writer makes of each page on the thread that analysed it
// (IWriter::preparePage) while its walk over the book runs, held by page
// index until the walk takes it. Pages analysed while no walk runs are not
// held: the walk makes their output itself. Output the walk never took (it
// ended early) is dropped when the next walk begins or the holder goes, not
// when the walk ends: a page that was under way then may still be put.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

template <typename T>
class PreparedPages {
public:
    // A walk over the pages: held output is kept from Begin until it goes.
    class Walk {
    public:
        explicit Walk(PreparedPages* pages) : pages_(pages) {}
        Walk(const Walk&) = delete;
        Walk& operator=(const Walk&) = delete;
        ~Walk() { pages_->walking_ = false; }

    private:
        PreparedPages* pages_;
    };

    // Starts a walk over `count` pages, with no output held.
    [[nodiscard]] std::unique_ptr<Walk> Begin(std::size_t count)
    {
        items_.clear();
        items_.resize(count);
        walking_ = true;
        return std::make_unique<Walk>(this);
    }

    // Whether a walk will take the output of page `index`. Asked on the
    // analysing thread before it makes the output.
    bool Wanted(std::size_t index) const { return walking_.load() && index < items_.size(); }

    // Holds the output of page `index` (a page Wanted answered true for).
    void Put(std::size_t index, std::unique_ptr<T> output) { items_[index] = std::move(output); }

    // The output held for page `index`, once the walk has the page; null
    // when none was made.
    std::unique_ptr<T> Take(std::size_t index)
    {
        return index < items_.size() ? std::move(items_[index]) : nullptr;
    }

private:
    std::vector<std::unique_ptr<T>> items_;
    std::atomic<bool> walking_{false};
};
