// The rule every GoogleTest program of the tree runs under: a test that did
// not run because its suite's set-up failed is a failed test, not a skipped
// one, and with CI=true every skipped test fails (a missing tool or a slow
// oracle must not leave the run green).
#pragma once

namespace testutil {

// Adds the rule to the running GoogleTest program; call it once, after
// testing::InitGoogleTest and before RUN_ALL_TESTS.
void FailSkippedTests();

} // namespace testutil
