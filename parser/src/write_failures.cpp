#include "parser/write_failures.h"

#include <mutex>

namespace write_failures {

namespace {

// The last failures, by their number modulo the size.
constexpr unsigned long kKept = 16;

std::mutex g_lock;
unsigned long g_count = 0;
Failure g_kept[kKept];

} // namespace

void Note(const std::string& path, int error)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    Failure& f = g_kept[g_count % kKept];
    f.path = path;
    f.error = error;
    ++g_count;
}

unsigned long Count()
{
    const std::lock_guard<std::mutex> hold(g_lock);
    return g_count;
}

Failure FirstSince(unsigned long mark)
{
    const std::lock_guard<std::mutex> hold(g_lock);
    if (mark >= g_count)
        return Failure();
    const unsigned long oldest = g_count > kKept ? g_count - kKept : 0;
    return g_kept[(mark > oldest ? mark : oldest) % kKept];
}

} // namespace write_failures
