// The environment of the desktop program's tests: one QApplication on the
// offscreen platform (unless the caller chose one) for every test, and
// GetLangString answered from the language files as in the program. The main
// is the tree's common test main.
#include "app/controls/langstring.h"
#include "app/language.h"

#include "tests/support/qtappenv.h"

namespace {

[[maybe_unused]] ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testutil::QtAppEnvironment("folvane-test", [] { SetLangStringLookup(LookupLangString); }));

} // namespace
