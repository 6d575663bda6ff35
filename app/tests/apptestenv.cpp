// The environment of the desktop program's tests: one QApplication on the
// offscreen platform (unless the caller chose one) for every test, and
// GetLangString answered from the language files as in the program. The main
// is the tree's common test main.
#include "app/controls/langstring.h"
#include "app/language.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        app_ = new QApplication(argc_, argv_);
        SetLangStringLookup(LookupLangString);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[16] = "folvane-test";
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

} // namespace
