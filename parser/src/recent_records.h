// The last records of something that went wrong in the process (writes that
// failed, pages that failed), numbered as they come, for callers that
// compare the count at the start and the end of a job to find those of the
// job. Thread-safe.
#pragma once

#include <algorithm>
#include <mutex>
#include <vector>

namespace parser_detail {

template <class Record, unsigned long kKept = 16> class RecentRecords {
public:
    void Note(Record r)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        kept_[count_ % kKept] = std::move(r);
        ++count_;
    }

    unsigned long Count()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return count_;
    }

    // The records noted after Count() was `mark` that are still kept (of
    // many, the last kKept), in the order noted.
    std::vector<Record> Since(unsigned long mark)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        std::vector<Record> out;
        for (unsigned long i = std::max(mark, Oldest()); i < count_; ++i)
            out.push_back(kept_[i % kKept]);
        return out;
    }

    // The first record noted after Count() was `mark` that is still kept;
    // a default record when none was noted since.
    Record FirstSince(unsigned long mark)
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return mark >= count_ ? Record() : kept_[std::max(mark, Oldest()) % kKept];
    }

private:
    unsigned long Oldest() const { return count_ > kKept ? count_ - kKept : 0; }

    std::mutex lock_;
    unsigned long count_ = 0;
    Record kept_[kKept];
};

} // namespace parser_detail
