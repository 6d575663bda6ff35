#!/usr/bin/env node
// Plays the SWF output in a real Flash player: Ruffle, in headless Chromium.
// A 3-page PDF (text, a picture, a vector drawing) is converted through the
// SWF route as the desktop program runs it; the viewer must show page 1 in
// its document area as pdftoppm renders that page at the same size, turn to
// the other pages from the keyboard and its buttons, and read "N / 3" in its
// strip (read back with tesseract). Pages larger than one edge of a shape
// reaches (an A0 page, a 4000 x 400 point banner) are drawn whole too. The
// template alone plays its placeholder document as "1 / 1".
//
//   node player_test.js --route FILETOOLS-RUN --pdfgen PDFGEN.py
//                       --template TEMPLATE.swf --work DIR --part document|large
//
// playwright-core and @ruffle-rs/ruffle are found through NODE_PATH
// (installed by npm_ci.cmake). Ruffle's WebAssembly does not load from
// file://, so the player and the files are served from 127.0.0.1.
"use strict";

const { chromium } = require("playwright-core");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const http = require("node:http");
const os = require("node:os");
const path = require("node:path");
const zlib = require("node:zlib");

const args = {};
for (let i = 2; i + 1 < process.argv.length; i += 2) args[process.argv[i].replace(/^--/, "")] = process.argv[i + 1];
for (const key of ["route", "pdfgen", "template", "work", "part"]) {
    if (!args[key] || (key === "part" && !["document", "large"].includes(args.part))) {
        console.error("usage: player_test.js --route PATH --pdfgen PATH --template PATH --work DIR " +
                      "--part document|large");
        process.exit(2);
    }
}

// What the route adds to the document's stage: a margin of 10 pixels on
// either side and the page strip below.
const MARGIN = 10;
const STRIP = 28;
// Largest mean difference per channel between the player's page and
// pdftoppm's, of 255.
const MAX_DIFF = 10;
// Limits for a loaded 2-core machine: the player's first frame can take
// many seconds there; later states follow within a frame or two.
const FIRST_FRAME_MS = 120000;
const STATE_MS = 30000;

const pagecheck = path.join(__dirname, "pagecheck.py");
// pdfgen.py's fixture of three pages: text, a picture, a vector drawing.
const FIXTURE = "swfpages";
// pdfgen.py's single large pages, each covered by coloured cells.
const LARGE_FIXTURES = ["a0page", "bannerpage"];

const { check, fail, finish, launchBrowser } = require("../../../../../tests/support/checks.js");

async function waitFor(test, what, timeout) {
    const end = Date.now() + timeout;
    let last;
    for (;;) {
        last = await test();
        if (last.ok) return last;
        if (Date.now() > end) return last;
        await new Promise((r) => setTimeout(r, 100));
    }
}

// The stage of an SWF file in pixels, from its header.
function stageSize(file) {
    const bytes = fs.readFileSync(file);
    const sig = bytes.toString("latin1", 0, 3);
    const body = sig === "CWS" ? zlib.inflateSync(bytes.subarray(8)) : bytes.subarray(8);
    const nbits = body[0] >> 3;
    let bit = 5;
    const value = () => {
        let v = 0;
        for (let i = 0; i < nbits; i++, bit++) v = v * 2 + ((body[bit >> 3] >> (7 - (bit & 7))) & 1);
        return v >= 2 ** (nbits - 1) ? v - 2 ** nbits : v;
    };
    const [xmin, xmax, ymin, ymax] = [value(), value(), value(), value()];
    return { width: Math.round((xmax - xmin) / 20), height: Math.round((ymax - ymin) / 20) };
}

// --- files ------------------------------------------------------------------

// The route runs pdf2swf and the viewer template of the tool folder, which
// other tests replace by stand-ins meanwhile: it runs under their lock, and
// the template is copied under it too.
function underToolLock(command, commandArgs, options) {
    const lock = path.join(path.dirname(args.route), "temple", "bin", ".swf-tests.lock");
    return execFileSync("flock", [lock, command, ...commandArgs], options);
}

// Converts the fixtures through the route: the PDF and SWF of each, by
// fixture name.
function convert(work, names) {
    fs.rmSync(work, { recursive: true, force: true });
    const pdfs = path.join(work, "pdf");
    const out = path.join(work, "out");
    fs.mkdirSync(out, { recursive: true });
    execFileSync("/usr/bin/python3", [args.pdfgen, pdfs, ...names], { stdio: "inherit" });
    const pdf = (name) => path.join(pdfs, name + ".pdf");
    const printed = underToolLock(args.route, ["--swf", "--dest", out, ...names.map(pdf)],
                                  { encoding: "utf8", stdio: ["ignore", "pipe", "inherit"] });
    const result = printed.split("\n").filter((l) => l.startsWith("result ")).map((l) => l.slice(7));
    const converted = {};
    for (const name of names) {
        const swf = path.join(out, name + ".swf");
        if (!result.includes(swf) || !fs.existsSync(swf))
            throw new Error(`the route wrote no SWF of ${name}:\n` + printed);
        converted[name] = { pdf: pdf(name), swf };
    }
    const template = path.join(work, "template.swf");
    underToolLock("cp", [args.template, template]);
    return { converted, template };
}

// pdftoppm's rendering of every page at the size of the document's stage.
function references(pdf, width, height, dir, pages = 3) {
    const refs = [];
    for (let page = 1; page <= pages; page++) {
        const stem = path.join(dir, path.basename(pdf, ".pdf") + "-page" + page);
        execFileSync("pdftoppm", ["-f", page, "-l", page, "-singlefile", "-png",
                                  "-scale-to-x", width, "-scale-to-y", height, pdf, stem]);
        refs.push(stem + ".png");
    }
    return refs;
}

function serve(files) {
    const ruffle = path.dirname(require.resolve("@ruffle-rs/ruffle/package.json"));
    const types = { ".js": "text/javascript", ".wasm": "application/wasm", ".swf": "application/x-shockwave-flash" };
    const server = http.createServer((req, res) => {
        const url = decodeURIComponent(req.url.split("?")[0]);
        let file = null;
        if (url.startsWith("/ruffle/"))
            file = path.join(ruffle, path.normalize(url.slice(8)).replace(/^(\.\.[/\\])+/, ""));
        else if (files[url.slice(1)])
            file = files[url.slice(1)];
        if (url === "/") {
            res.writeHead(200, { "Content-Type": "text/html" });
            res.end('<!DOCTYPE html><html><body style="margin:0"><script src="/ruffle/ruffle.js"></script></body></html>');
            return;
        }
        fs.readFile(file || "", (err, data) => {
            if (err) {
                res.writeHead(404);
                res.end();
                return;
            }
            res.writeHead(200, { "Content-Type": types[path.extname(file)] || "application/octet-stream" });
            res.end(data);
        });
    });
    return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

// --- the player ---------------------------------------------------------------

// A page with one Ruffle player of the stage's size at the top left corner,
// playing `name` from the server.
async function play(context, port, name, stage) {
    const page = await context.newPage();
    await page.setViewportSize({ width: stage.width + 100, height: stage.height + 100 });
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    page.on("console", (m) => {
        if (m.type() === "error" && !/^Failed to load resource/.test(m.text())) errors.push(m.text());
    });
    page.on("response", (r) => {
        if (r.status() >= 400 && !r.url().endsWith("/favicon.ico")) errors.push(r.status() + " " + r.url());
    });
    await page.goto(`http://127.0.0.1:${port}/`);
    await page.waitForFunction(() => window.RufflePlayer && window.RufflePlayer.newest, null, { timeout: STATE_MS });
    await page.evaluate(async ({ name, stage }) => {
        const player = window.RufflePlayer.newest().createPlayer();
        player.id = "player";
        player.style.width = stage.width + "px";
        player.style.height = stage.height + "px";
        player.style.display = "block";
        document.body.appendChild(player);
        await player.ruffle().load({
            url: "/" + name, preferredRenderer: "canvas", autoplay: "on", letterbox: "off",
            unmuteOverlay: "hidden", splashScreen: false,
        });
    }, { name, stage });
    return { page, errors };
}

async function shoot(page, stage, file) {
    await page.screenshot({ path: file, clip: { x: 0, y: 0, width: stage.width, height: stage.height } });
    return file;
}

function diff(shot, x, y, ref) {
    return Number(execFileSync("/usr/bin/python3", [pagecheck, "diff", shot, x, y, ref], { encoding: "utf8" }));
}

function readStrip(shot, stage) {
    // Between the two buttons at the strip's ends.
    return execFileSync("/usr/bin/python3", [pagecheck, "read", shot, 40, stage.height - STRIP,
                                             stage.width - 80, STRIP], { encoding: "utf8" }).trim();
}

// Waits until the document area shows `page` and the strip reads "page / 3".
// Once seen, the document area must keep the page in shots taken over a few
// frames at uneven intervals: a document that played on instead of stopping
// would show its page only now and then.
const STILL_GAPS_MS = [20, 45, 80, 150];
async function expectPage(v, stage, refs, page, how, timeout) {
    const shot = path.join(args.work, "shot.png");
    const wanted = page + " / 3";
    const seen = await waitFor(async () => {
        await shoot(v.page, stage, shot);
        const d = diff(shot, MARGIN, 0, refs[page - 1]);
        const text = d < MAX_DIFF ? readStrip(shot, stage) : "";
        return { ok: d < MAX_DIFF && text.replace(/\s/g, "") === wanted.replace(/\s/g, ""), d, text };
    }, `page ${page}`, timeout);
    check(seen.d < MAX_DIFF, `${how}: page ${page} in the document area (mean difference ${seen.d.toFixed(2)})`);
    check(seen.ok, `${how}: the strip reads "${wanted}" (read: "${seen.text}")`);
    if (!seen.ok) {
        fs.copyFileSync(shot, path.join(args.work, `failed-page${page}.png`));
        return;
    }
    const shots = [];
    for (const gap of STILL_GAPS_MS) {
        await new Promise((r) => setTimeout(r, gap));
        shots.push(await shoot(v.page, stage, path.join(args.work, `still${shots.length}.png`)));
    }
    const diffs = shots.map((s) => diff(s, MARGIN, 0, refs[page - 1]));
    check(diffs.every((d) => d < MAX_DIFF), `${how}: page ${page} stays (mean differences ${diffs.map((d) => d.toFixed(2))})`);
}

async function documentPlays(context, port, files, refs) {
    const stage = stageSize(files["document.swf"]);
    const v = await play(context, port, "document.swf", stage);
    await expectPage(v, stage, refs, 1, "first frame", FIRST_FRAME_MS);
    // Keys reach the player once it has the focus: a click on the page,
    // where the viewer has nothing to click.
    await v.page.click("#player", { position: { x: stage.width / 2, y: 40 } });
    const steps = [
        { how: "Right arrow", key: "ArrowRight", page: 2 },
        { how: "End", key: "End", page: 3 },
        { how: "Down arrow on the last page", key: "ArrowDown", page: 3 },
        { how: "Page Up", key: "PageUp", page: 2 },
        { how: "Home", key: "Home", page: 1 },
        { how: "Left arrow on the first page", key: "ArrowLeft", page: 1 },
        { how: "the next button", click: { x: stage.width - 4 - 16, y: stage.height - STRIP / 2 }, page: 2 },
        { how: "the previous button", click: { x: 4 + 16, y: stage.height - STRIP / 2 }, page: 1 },
    ];
    for (const s of steps) {
        if (s.key) await v.page.keyboard.press(s.key);
        else await v.page.click("#player", { position: s.click });
        await expectPage(v, stage, refs, s.page, s.how, STATE_MS);
    }
    check(v.errors.length === 0, "no script error" + (v.errors.length ? ":\n    " + v.errors.join("\n    ") : ""));
    await v.page.close();
}

// A single large page: the document area shows it whole, as pdftoppm
// draws it at the stage's size (a shape the player cannot read shows
// white).
async function largePagePlays(context, port, name, file, ref) {
    const stage = stageSize(file);
    const v = await play(context, port, name, stage);
    const shot = path.join(args.work, name + ".png");
    const seen = await waitFor(async () => {
        await shoot(v.page, stage, shot);
        const d = diff(shot, MARGIN, 0, ref);
        return { ok: d < MAX_DIFF, d };
    }, name, FIRST_FRAME_MS);
    check(seen.ok, `${name}: the page of ${stage.width - 2 * MARGIN} x ${stage.height - STRIP} points is drawn ` +
                   `(mean difference ${seen.d.toFixed(2)})`);
    if (!seen.ok)
        fs.copyFileSync(shot, path.join(args.work, `failed-${name}.png`));
    check(v.errors.length === 0, "no script error" + (v.errors.length ? ":\n    " + v.errors.join("\n    ") : ""));
    await v.page.close();
}

async function templatePlays(context, port, files) {
    const stage = stageSize(files["template.swf"]);
    const v = await play(context, port, "template.swf", stage);
    const shot = path.join(args.work, "template.png");
    const seen = await waitFor(async () => {
        await shoot(v.page, stage, shot);
        const text = readStrip(shot, stage);
        return { ok: text.replace(/\s/g, "") === "1/1", text };
    }, "the template", FIRST_FRAME_MS);
    check(seen.ok, `the template alone reads "1 / 1" (read: "${seen.text}")`);
    check(v.errors.length === 0, "no script error" + (v.errors.length ? ":\n    " + v.errors.join("\n    ") : ""));
    await v.page.close();
}

// One part a run, so that each has its own time limit: the document of
// three pages and the template alone ("document"), or the large pages
// ("large").
async function main() {
    const names = args.part === "document" ? [FIXTURE] : LARGE_FIXTURES;
    const { converted, template } = convert(args.work, names);
    const files = { "template.swf": template };
    let viewport = { width: 0, height: 0 };
    const refs = {};
    for (const name of names) {
        const { pdf, swf } = converted[name];
        const stage = stageSize(swf);
        files[name + ".swf"] = swf;
        refs[name] = references(pdf, stage.width - 2 * MARGIN, stage.height - STRIP, args.work,
                                name === FIXTURE ? 3 : 1);
        viewport = { width: Math.max(viewport.width, stage.width + 100),
                     height: Math.max(viewport.height, stage.height + 100) };
    }
    if (args.part === "document")
        files["document.swf"] = files[FIXTURE + ".swf"];
    const server = await serve(files);
    const { context, profile } = await launchBrowser(chromium, { viewport, deviceScaleFactor: 1 });
    try {
        const port = server.address().port;
        if (args.part === "document") {
            await documentPlays(context, port, files, refs[FIXTURE]);
            await templatePlays(context, port, files);
        } else {
            for (const name of LARGE_FIXTURES)
                await largePagePlays(context, port, name + ".swf", files[name + ".swf"], refs[name][0]);
        }
    } catch (e) {
        fail(e);
    } finally {
        await context.close();
        server.close();
        fs.rmSync(profile, { recursive: true, force: true });
    }
    finish();
}

main().catch((e) => {
    console.log("  FAIL " + (e && e.stack ? e.stack : e));
    process.exit(1);
});
