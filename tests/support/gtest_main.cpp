// The main of every GoogleTest program of the tree that needs no set-up of
// its own: GoogleTest's own main with the tree's rule on skipped tests.
#include "tests/support/skiprule.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testutil::FailSkippedTests();
    return RUN_ALL_TESTS();
}
