// Thread pools backed by large pages: the advice lands on the heap that the
// thread's blocks come from, as the kernel's own map of the process tells
// (/proc/self/smaps), and nowhere when it must not. Built without the
// sanitizers, whose allocator would stand in for the C library's pools.
#include "engine/layout/allocator_pools.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

// The kernel's flags of the mapping that holds `p` ("rd wr mr mw me ac hg",
// "hg" for memory advised to be backed by large pages); empty when no
// mapping holds it.
std::string FlagsOfMappingAt(const void* p)
{
    const auto at = reinterpret_cast<std::uintptr_t>(p);
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(maps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-') {
            inside = at >= from && at < to;
            continue;
        }
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line.substr(8) + " ";
    }
    return {};
}

bool Advised(const void* p)
{
    return FlagsOfMappingAt(p).find(" hg ") != std::string::npos;
}

// On a thread of its own: backs the thread's pool, then gives whether a
// block the thread allocates lies in memory advised for large pages.
bool AdvisedOnNewThread()
{
    bool advised = false;
    std::thread t([&] {
        largepages::PreparePools();
        largepages::BackThreadPool();
        void* block = std::malloc(4096);
        advised = Advised(block);
        std::free(block);
    });
    t.join();
    return advised;
}

TEST(LargePages, TheLibrarysOwnLargePageSettingsDecide)
{
    ASSERT_EQ(setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=0", 1), 0);
    EXPECT_FALSE(AdvisedOnNewThread());
    ASSERT_EQ(unsetenv("GLIBC_TUNABLES"), 0);
}

TEST(LargePages, AThreadsOwnPoolIsAdvisedAndTheFirstPoolIsNot)
{
    EXPECT_TRUE(AdvisedOnNewThread());

    // This thread allocates from the process's first pool, which is left
    // as it is.
    largepages::BackThreadPool();
    void* block = std::malloc(4096);
    ASSERT_FALSE(FlagsOfMappingAt(block).empty());
    EXPECT_FALSE(Advised(block));
    std::free(block);
}

} // namespace
