// The main of every GoogleTest program of the tree. It runs the tests as
// GoogleTest's own main does, with one rule added: a test that did not run
// because its suite's set-up failed is a failed test, not a skipped one, and
// with CI=true every skipped test fails (a missing tool or a slow oracle must
// not leave the run green). CTest reports a test whose output says
// "[  SKIPPED ]" as skipped whatever the exit status, so the test itself
// has to carry the failure.

#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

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

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Appended last, so it sees a test's end before the printer reports it.
    testing::UnitTest::GetInstance()->listeners().Append(new SkipIsFailure);
    return RUN_ALL_TESTS();
}
