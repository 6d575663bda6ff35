// The check list of the browser tests (the HTML viewer's and the SWF
// player's): each check prints "ok" or "FAIL" with what it checked, and
// finish() prints the verdict and ends the process, with 1 when any failed.
"use strict";

let failures = 0;

function check(ok, what) {
    if (ok) {
        console.log("  ok   " + what);
    } else {
        failures++;
        console.log("  FAIL " + what);
    }
}

// An error that ended the checks counts as a failure.
function fail(error) {
    failures++;
    console.log("  FAIL " + (error && error.stack ? error.stack : error));
}

function finish() {
    console.log(failures ? failures + " check(s) failed" : "all checks passed");
    process.exit(failures ? 1 : 0);
}

module.exports = { check, fail, finish };
