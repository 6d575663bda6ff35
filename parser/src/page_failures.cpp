/*
 * Keeps a process-wide record of failed pages, each with its file, page and reason; Note adds to
 * one shared store that Count and Since read.
 */
#include "parser/page_failures.h"

#include "recent_records.h"

namespace page_failures {

namespace {

parser_detail::RecentRecords<Failure>& Recent()
{
    // A function-local static is built on first use, and that construction is thread-safe, so
    // every caller shares this one store.
    static parser_detail::RecentRecords<Failure> recent;
    return recent;
}

} // namespace

void Note(const std::string& file, int page, const std::string& reason)
{
    Recent().Note(Failure{file, page, reason});
}

unsigned long Count() { return Recent().Count(); }

std::vector<Failure> Since(unsigned long mark) { return Recent().Since(mark); }

} // namespace page_failures
