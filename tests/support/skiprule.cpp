// CTest reports a test whose output says "[  SKIPPED ]" as skipped whatever
// the exit status, so the test itself has to carry the failure.
#include "tests/support/skiprule.h"

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

namespace testutil {
namespace {

bool InCi()
{
    const char* ci = std::getenv("CI");
    return ci && std::strcmp(ci, "true") == 0;
}

class SkipIsFailure : public testing::EmptyTestEventListener {
public:
    void OnTestEnd(const testing::TestInfo& info) override
    {
        if (!info.result()->Skipped())
            return;
        const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
        if (suite && suite->ad_hoc_test_result().Failed())
            ADD_FAILURE() << "the set-up of " << info.test_suite_name() << " failed, so the test did not run";
        else if (InCi())
            ADD_FAILURE() << "skipped with CI=true: every test must run in continuous integration";
    }
};

} // namespace

void FailSkippedTests()
{
    // Appended last, so it sees a test's end before the printer reports it.
    testing::UnitTest::GetInstance()->listeners().Append(new SkipIsFailure);
}

} // namespace testutil
