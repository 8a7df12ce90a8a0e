// Which senders the speech bridge listens to, and how it shapes a speak request.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadHelpers } = require("./bridge_harness.js");

const { isTrustedOrigin, speechText, speechLang, speechRate, PLATFORM_DOMAIN } = loadHelpers();
const OWN = "https://app.lumvo.ir";

test("the build fills in the platform domain", () => assert.equal(PLATFORM_DOMAIN, "lumvo.ir"));

test("isTrustedOrigin", async (t) => {
  const cases = [
    // [origin, own origin, trusted]
    ["https://app.lumvo.ir", OWN, true],
    ["https://lumvo.ir", OWN, true],
    ["https://x.lumvo.ir", OWN, true],
    ["https://deep.sub.lumvo.ir:8443", OWN, true],
    ["http://x.lumvo.ir", OWN, true],
    ["wss://x.lumvo.ir", OWN, true],
    ["https://X.LUMVO.IR", OWN, true],
    ["http://localhost", OWN, true],
    ["http://localhost:5173", OWN, true],
    ["https://127.0.0.1:8443", OWN, true],
    ["https://evillumvo.ir", OWN, false],
    ["https://lumvo.ir.other.example", OWN, false],
    ["https://other.example", OWN, false],
    ["https://127.0.0.2", OWN, false],
    ["http://[::1]:3000", OWN, false],
    ["lumvo.ir", OWN, false],
    ["garbage", OWN, false],
    ["", OWN, false],
    [undefined, OWN, false],
    // the page's own origin is trusted whatever it is
    ["https://other.example", "https://other.example", true],
    ["null", "null", true],
    ["null", OWN, false],
  ];
  for (const [origin, own, trusted] of cases) {
    await t.test(`${origin} from ${own}`, () => assert.equal(isTrustedOrigin(origin, own), trusted));
  }
});

test("speechText cuts to 400 UTF-16 units, then trims", () => {
  const cases = [
    ["plain", "salaam", "salaam"],
    ["trimmed", "  hi there \n", "hi there"],
    ["spaces only", "     ", ""],
    ["white space of every kind", " \t\n\r\u00a0\u2003\ufeff", ""],
    ["empty", "", ""],
    ["not a text", 42, ""],
    ["missing", undefined, ""],
    ["an object", { toString: () => "x" }, ""],
    // 2 spaces + 396 letters + 2 spaces fill the 400; trimming first would pull in "bb"
    ["450 characters", "  " + "a".repeat(396) + "  " + "b".repeat(50), "a".repeat(396)],
    ["exactly 400", "c".repeat(400), "c".repeat(400)],
    ["white space only within the first 400", " ".repeat(400) + "late words", ""],
    ["400 Persian letters", "\u0633".repeat(450), "\u0633".repeat(400)],
  ];
  for (const [what, input, expected] of cases) assert.equal(speechText(input), expected, what);
});

test("speechLang and speechRate", () => {
  const langs = [[undefined, "fa-IR"], [null, "fa-IR"], [7, "fa-IR"], [["en"], "fa-IR"], ["", ""], ["en-US", "en-US"]];
  for (const [input, expected] of langs) assert.equal(speechLang(input), expected, String(input));
  const rates = [
    [undefined, 1], [null, 1], [0, 1], [-1, 1], [2.5, 1], ["1", 1], ["1.5", 1], [NaN, 1], [Infinity, 1],
    [true, 1], [2, 2], [0.5, 0.5], [0.01, 0.01], [1.999, 1.999],
  ];
  for (const [input, expected] of rates) assert.equal(speechRate(input), expected, String(input));
});
