// Test main of the desktop program's tests: one QApplication on the offscreen
// platform (unless the caller chose one) for every test, and GetLangString
// answered from the language files as in the program; a skipped test fails
// as in every test program of the tree.
#include "app/controls/langstring.h"
#include "app/language.h"
#include "tests/support/skiprule.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing::InitGoogleTest(&argc, argv);
    testutil::FailSkippedTests();
    QApplication app(argc, argv);
    SetLangStringLookup(LookupLangString);
    return RUN_ALL_TESTS();
}
