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

// Starts headless Chromium (playwright-core's `chromium`, which the caller
// resolves from its own packages) in a fresh profile, with the flags this
// closed network needs. A start that fails (a loaded machine can keep the
// browser past the launch limit) is tried once more in a new profile; the
// second failure ends the test with both reasons. Returns the context and
// its profile folder, which the caller removes after closing the context.
async function launchBrowser(chromium, options) {
    const fs = require("node:fs");
    const os = require("node:os");
    const path = require("node:path");
    const reasons = [];
    for (let attempt = 1; attempt <= 2; attempt++) {
        const profile = fs.mkdtempSync(path.join(os.tmpdir(), "browser-test-profile-"));
        try {
            const context = await chromium.launchPersistentContext(profile, {
                executablePath: "/usr/bin/chromium",
                headless: true,
                timeout: 180000,
                args: ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                       "--disable-background-networking", "--disable-component-update", "--disable-sync"],
                ...options,
            });
            return { context, profile };
        } catch (e) {
            fs.rmSync(profile, { recursive: true, force: true });
            reasons.push("attempt " + attempt + ": " + (e && e.message ? e.message : e));
        }
    }
    throw new Error("Chromium did not start: " + reasons.join("; "));
}

module.exports = { check, fail, finish, launchBrowser };
