// The Qt set-up of the desktop program's test programs: one QApplication for
// every test, on the offscreen platform unless the environment names one,
// made when the test environment is set up (after the common test main's
// skip rule) and gone when it is torn down.
#pragma once

#include <QApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace testutil {

class QtAppEnvironment : public ::testing::Environment {
public:
    // `name` is the program name the application gets; `prepare` runs once
    // the application exists.
    QtAppEnvironment(const char* name, std::function<void()> prepare) : prepare_(std::move(prepare))
    {
        std::strncpy(name_, name, sizeof name_ - 1);
    }
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
        if (prepare_)
            prepare_();
    }
    void TearDown() override { app_.reset(); }

private:
    std::function<void()> prepare_;
    int argc_ = 1;
    char name_[32] = {};
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

} // namespace testutil
