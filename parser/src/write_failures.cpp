/*
 * Keeps write failures, each a path with an error code, in one function-local static
 * RecentRecords, and Note, Count and FirstSince all pass straight to it.
 */
#include "parser/write_failures.h"

#include "recent_records.h"

namespace write_failures {

namespace {

parser_detail::RecentRecords<Failure>& Recent()
{
    static parser_detail::RecentRecords<Failure> recent;
    return recent;
}

} // namespace

void Note(const std::string& path, int error) { Recent().Note(Failure{path, error}); }

unsigned long Count() { return Recent().Count(); }

Failure FirstSince(unsigned long mark) { return Recent().FirstSince(mark); }

} // namespace write_failures
