// The speech bridge inside a page: install flags, the one probe, speak, stop and ping.
// The page is a fake window (see bridge_harness.js); the real shell runs this script in the e2e tests.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { FakePage, deferred, settle } = require("./bridge_harness.js");

const PANEL = "https://app.lumvo.ir";

// A page whose tts_available answers `available` (a value, or a function returning the answer).
function pageWithSpeech(available, options = {}) {
  return new FakePage({
    ...options,
    shell: (cmd) => {
      if (cmd !== "tts_available") return Promise.resolve(null);
      return typeof available === "function" ? available() : Promise.resolve(available);
    },
  }).run();
}

function speaks(page) {
  return page.invokes.filter((i) => i.cmd === "tts_speak").map((i) => i.args);
}

test("installing sets the flags and adds one message listener, once", () => {
  const page = new FakePage({ panelUrl: "" }).run();
  assert.equal(page.global("__LUMVO_DESKTOP_BRIDGE_INSTALLED__"), true);
  assert.equal(page.global("__LUMVO_DESKTOP__"), true);
  assert.equal(page.global("__LV_SCOPE_GUARD__"), true);
  assert.equal(typeof page.global("__lvScopeTarget"), "function");
  assert.equal(page.global("__lvScopeTarget")("https://app.lumvo.ir/app/q", "https://app.lumvo.ir/", ""),
    "https://app.lumvo.ir/app/q");
  const first = page.global("__lvScopeTarget");
  page.run();
  assert.equal(page.listeners.length, 1);
  assert.equal(page.global("__lvScopeTarget"), first);
});

test("speak sends the shaped request once the probe said yes", async (t) => {
  const long = "  " + "a".repeat(396) + "  " + "b".repeat(50);
  const cases = [
    // [what, message fields, expected tts_speak arguments]
    ["defaults", { text: "salaam" }, { text: "salaam", lang: "fa-IR", rate: 1 }],
    ["450 characters", { text: long }, { text: "a".repeat(396), lang: "fa-IR", rate: 1 }],
    ["rate 2 and a language", { text: "hi", lang: "en-US", rate: 2 }, { text: "hi", lang: "en-US", rate: 2 }],
    ["rate 0", { text: "hi", rate: 0 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    ["rate 2.5", { text: "hi", rate: 2.5 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    ["rate as a text", { text: "hi", rate: "1.5" }, { text: "hi", lang: "fa-IR", rate: 1 }],
    ["rate 0.5", { text: "hi", rate: 0.5 }, { text: "hi", lang: "fa-IR", rate: 0.5 }],
    ["non-text lang", { text: "hi", lang: 5 }, { text: "hi", lang: "fa-IR", rate: 1 }],
    ["empty lang", { text: "hi", lang: "" }, { text: "hi", lang: "", rate: 1 }],
  ];
  for (const [what, fields, expected] of cases) {
    await t.test(what, async () => {
      const page = pageWithSpeech(true);
      page.message({ type: "lumvo.tts.speak", ...fields });
      await settle();
      assert.deepEqual(page.commands(), ["tts_available", "tts_speak"]);
      assert.deepEqual(speaks(page), [expected]);
    });
  }
});

test("speak with nothing to say starts no probe", async (t) => {
  for (const text of ["     ", " \n\t ", "", undefined, 12, " ".repeat(400) + "later"]) {
    await t.test(JSON.stringify(text), async () => {
      const page = pageWithSpeech(true);
      page.message({ type: "lumvo.tts.speak", text });
      await settle();
      assert.deepEqual(page.invokes, []);
    });
  }
});

test("the probe runs once per page and callers during it see false", async () => {
  const answer = deferred();
  const page = pageWithSpeech(() => answer.promise);
  page.message({ type: "lumvo.tts.speak", text: "first" });
  page.message({ type: "lumvo.tts.ping" }, { origin: PANEL });
  page.message({ type: "lumvo.tts.speak", text: "second" });
  page.message({ type: "lumvo.tts.stop" });
  await settle();
  assert.deepEqual(page.commands(), ["tts_available"]);
  answer.resolve(true);
  await settle();
  // only the request that started the probe is spoken; the ping during the wait got no pong
  assert.deepEqual(speaks(page).map((a) => a.text), ["first"]);
  assert.deepEqual(page.posted, []);
  page.message({ type: "lumvo.tts.ping" }, { origin: PANEL });
  page.message({ type: "lumvo.tts.speak", text: "third" });
  page.message({ type: "lumvo.tts.stop" });
  await settle();
  assert.deepEqual(page.commands(), ["tts_available", "tts_speak", "tts_stop", "tts_speak"]);
  assert.deepEqual(page.posted.map((p) => p.message), [{ type: "lumvo.tts.pong" }]);
});

test("a probe that cannot say yes counts as no speech for the page's life", async (t) => {
  const cases = [
    ["answers false", { shell: () => Promise.resolve(false) }],
    ["answers a falsy value", { shell: () => Promise.resolve(0) }],
    ["rejects", { shell: () => Promise.reject("tts_available: not allowed") }],
    ["answers without a promise", { shell: () => true }],
    ["answers nothing", { shell: () => undefined }],
    ["has no page API", { shell: "none" }],
    ["throws", { shell: "throws" }],
  ];
  for (const [what, options] of cases) {
    await t.test(what, async () => {
      const page = new FakePage(options).run();
      for (let round = 0; round < 2; round++) {
        page.message({ type: "lumvo.tts.speak", text: "hi" });
        page.message({ type: "lumvo.tts.ping" }, { origin: PANEL });
        page.message({ type: "lumvo.tts.stop" });
        await settle();
      }
      assert.ok(page.commands().every((c) => c === "tts_available"), page.commands().join());
      assert.ok(page.commands().length <= 1);
      assert.deepEqual(page.posted, []);
    });
  }
});

test("a truthy answer is stored as true", async () => {
  const page = pageWithSpeech("yes");
  page.message({ type: "lumvo.tts.ping" }, { origin: PANEL });
  await settle();
  page.message({ type: "lumvo.tts.stop" });
  assert.deepEqual(page.commands(), ["tts_available", "tts_stop"]);
  assert.deepEqual(page.invokes[1].args, {});
});

test("stop sends nothing before a probe has answered true, and never probes", async () => {
  const page = pageWithSpeech(true);
  page.message({ type: "lumvo.tts.stop" });
  await settle();
  assert.deepEqual(page.invokes, []);
});

test("a rejected speak is not looked at", async () => {
  const page = new FakePage({
    shell: (cmd) => (cmd === "tts_available" ? Promise.resolve(true) : Promise.reject("no tts backend")),
  }).run();
  page.message({ type: "lumvo.tts.speak", text: "a" });
  await settle();
  page.message({ type: "lumvo.tts.speak", text: "b" });
  await settle();
  assert.deepEqual(speaks(page).map((a) => a.text), ["a", "b"]);
});

test("ping is answered to the sender with its origin", async (t) => {
  const cases = [
    // [what, page origin, event origin, sender, expected target, expected target origin]
    ["a sender window", PANEL, "https://x.lumvo.ir", "frame", "frame", "https://x.lumvo.ir"],
    ["no source answers the own window", PANEL, PANEL, null, "self", PANEL],
    ["localhost on a port", PANEL, "http://localhost:5173", "frame", "frame", "http://localhost:5173"],
    // A panel page served with a sandbox policy: its address is the panel's, its own origin "null".
    ["an opaque own origin answers to any", "null", "null", null, "self", "*"],
  ];
  for (const [what, own, origin, sender, target, targetOrigin] of cases) {
    await t.test(what, async () => {
      const page = pageWithSpeech(true, { origin: own });
      page.message({ type: "lumvo.tts.ping" }, { origin, source: sender ? page.sender(sender) : null });
      await settle();
      assert.deepEqual(page.posted, [{ target, message: { type: "lumvo.tts.pong" }, targetOrigin }]);
    });
  }
});

test("a page with an opaque origin speaks its own messages; another page's opaque sender is not heard", async () => {
  const opaque = pageWithSpeech(true, { origin: "null" });
  opaque.message({ type: "lumvo.tts.speak", text: "from the sandboxed panel" }, { origin: "null" });
  await settle();
  assert.deepEqual(speaks(opaque).map((a) => a.text), ["from the sandboxed panel"]);
  const plain = pageWithSpeech(true);
  plain.message({ type: "lumvo.tts.speak", text: "from a sandboxed frame" }, { origin: "null" });
  await settle();
  assert.deepEqual(plain.invokes, []);
});

test("a sender that cannot be posted to is ignored", async () => {
  const page = pageWithSpeech(true);
  const gone = { postMessage() { throw new Error("detached"); } };
  page.message({ type: "lumvo.tts.ping" }, { origin: PANEL, source: gone });
  await settle();
  page.message({ type: "lumvo.tts.speak", text: "still here" });
  await settle();
  assert.deepEqual(speaks(page).map((a) => a.text), ["still here"]);
});

test("messages that are not for the bridge get no answer and no probe", async (t) => {
  const cases = [
    ["an untrusted origin", { type: "lumvo.tts.ping" }, "https://evillumvo.ir"],
    ["another host", { type: "lumvo.tts.speak", text: "hi" }, "https://other.example"],
    ["an opaque sender", { type: "lumvo.tts.ping" }, "null"],
    ["text data", "lumvo.tts.ping", PANEL],
    ["null data", null, PANEL],
    ["no type", { text: "hi" }, PANEL],
    ["a non-text type", { type: ["lumvo.tts.ping"] }, PANEL],
    ["another protocol", { type: "lumvo.chat.ping" }, PANEL],
    ["the prefix in capitals", { type: "LUMVO.TTS.ping" }, PANEL],
    ["an unknown speech type", { type: "lumvo.tts.pause" }, PANEL],
    ["our own pong", { type: "lumvo.tts.pong" }, PANEL],
  ];
  for (const [what, data, origin] of cases) {
    await t.test(what, async () => {
      const page = pageWithSpeech(true);
      page.message(data, { origin, source: page.sender("frame") });
      await settle();
      assert.deepEqual(page.invokes, []);
      assert.deepEqual(page.posted, []);
    });
  }
});
