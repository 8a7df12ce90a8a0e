// The launcher guard acting in a page: frame and start checks, the bounce limit in session storage
// and the address counter when session storage is unusable.
// Each FakePage is one page load in a fake window (see bridge_harness.js); storage and clock are
// shared between loads as a window's session storage would be.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { FakePage, MemoryStorage, PANEL_ADDRESS } = require("./bridge_harness.js");

const HOST = "https://app.lumvo.ir";
const KEY = "lumvo.scope.bounce";
const T0 = 1700000000000;

function load(options) {
  return new FakePage({ panelUrl: PANEL_ADDRESS, shell: "none", ...options }).run();
}

test("the guard acts only in a guarded top-level page", async (t) => {
  const cases = [
    // [what, options, replaced]
    ["the launcher in the top frame", { href: HOST + "/" }, [PANEL_ADDRESS]],
    ["the launcher in a frame", { href: HOST + "/", topFrame: false }, []],
    ["an empty panel address", { href: HOST + "/", panelUrl: "" }, []],
    ["no panel address", { href: HOST + "/", panelUrl: undefined }, []],
    ["a panel address that is no text", { href: HOST + "/", panelUrl: { toString: () => PANEL_ADDRESS } }, []],
    ["the own panel", { href: PANEL_ADDRESS }, []],
    ["another panel from the launcher", { href: HOST + "/app/other", referrer: HOST + "/home" }, [PANEL_ADDRESS]],
    ["another panel from elsewhere", { href: HOST + "/app/other", referrer: "https://other.example/" }, []],
    ["another panel with an unreadable referrer",
      { href: HOST + "/app/other", referrer: () => { throw new Error("no document"); } }, []],
    ["the launcher with an unreadable referrer",
      { href: HOST + "/", referrer: () => { throw new Error("no document"); } }, [PANEL_ADDRESS]],
  ];
  for (const [what, options, replaced] of cases) {
    await t.test(what, () => {
      const page = load({ storage: new MemoryStorage(), ...options });
      assert.deepEqual(page.replaced, replaced);
      assert.equal(page.global("__LV_SCOPE_GUARD__"), true);
    });
  }
});

test("at most three returns within 15 seconds", () => {
  const storage = new MemoryStorage();
  const returnAt = (now) => load({ href: HOST + "/", storage, now }).replaced.length === 1;
  assert.equal(returnAt(T0), true);
  assert.equal(storage.getItem(KEY), `{"n":1,"t":${T0}}`);
  assert.equal(returnAt(T0 + 1000), true);
  assert.equal(returnAt(T0 + 2000), true);
  assert.equal(storage.getItem(KEY), `{"n":3,"t":${T0 + 2000}}`);
  assert.equal(returnAt(T0 + 3000), false, "a fourth return within 15 s");
  assert.equal(returnAt(T0 + 2000 + 14999), false, "still within 15 s of the last return");
  assert.equal(storage.getItem(KEY), `{"n":3,"t":${T0 + 2000}}`);
  assert.equal(returnAt(T0 + 2000 + 15000), true, "15 s after the last return");
  assert.equal(storage.getItem(KEY), `{"n":1,"t":${T0 + 17000}}`);
});

test("pages the guard leaves do not touch the bounce record", () => {
  const storage = new MemoryStorage({ [KEY]: `{"n":2,"t":${T0}}` });
  load({ href: PANEL_ADDRESS, storage, now: T0 + 10 });
  load({ href: HOST + "/?ticket=x", storage, now: T0 + 20 });
  assert.equal(storage.getItem(KEY), `{"n":2,"t":${T0}}`);
});

test("a stored record is read leniently", async (t) => {
  const cases = [
    // [what, stored value, replaced, stored afterwards]
    ["n as a fraction", `{"n":2.9,"t":${T0}}`, true, `{"n":3,"t":${T0 + 5}}`],
    ["n of 3 or more", `{"n":7,"t":${T0}}`, false, `{"n":7,"t":${T0}}`],
    ["n as a text", `{"n":"2","t":${T0}}`, true, `{"n":1,"t":${T0 + 5}}`],
    ["t as a text", `{"n":2,"t":"${T0}"}`, true, `{"n":1,"t":${T0 + 5}}`],
    ["no n", `{"t":${T0}}`, true, `{"n":1,"t":${T0 + 5}}`],
    ["a negative n", `{"n":-4,"t":${T0}}`, true, `{"n":-3,"t":${T0 + 5}}`],
    ["a JSON null", "null", true, `{"n":1,"t":${T0 + 5}}`],
    ["a JSON number", "3", true, `{"n":1,"t":${T0 + 5}}`],
  ];
  for (const [what, stored, replaced, after] of cases) {
    await t.test(what, () => {
      const storage = new MemoryStorage({ [KEY]: stored });
      const page = load({ href: HOST + "/", storage, now: T0 + 5 });
      assert.deepEqual(page.replaced, replaced ? [PANEL_ADDRESS] : []);
      assert.equal(storage.getItem(KEY), after);
    });
  }
});

test("unusable session storage falls back to the address counter", async (t) => {
  const failing = {
    "storage access denied": () => "throws",
    "a stored value that is not JSON": () => new MemoryStorage({ [KEY]: "{not json" }),
    "a storage that cannot be written": () => ({
      getItem: () => null,
      setItem: () => { throw new Error("QuotaExceededError"); },
    }),
    "no session storage": () => undefined,
  };
  const cases = [
    // [what, here, replaced]
    ["first return", HOST + "/", [PANEL_ADDRESS + "&lvb=1"]],
    ["second return", HOST + "/?lvb=1", [PANEL_ADDRESS + "&lvb=2"]],
    ["second return, later key", HOST + "/home?x=1&lvb=1", [PANEL_ADDRESS + "&lvb=2"]],
    ["third time is left", HOST + "/?lvb=2", []],
    ["a higher count is left", HOST + "/?lvb=9", []],
    ["a key that only ends in lvb", HOST + "/?xlvb=5", [PANEL_ADDRESS + "&lvb=1"]],
  ];
  for (const [kind, storage] of Object.entries(failing)) {
    for (const [what, here, replaced] of cases) {
      await t.test(`${kind}: ${what}`, () => {
        assert.deepEqual(load({ href: here, storage: storage() }).replaced, replaced);
      });
    }
  }
});

test("the address counter replaces an lvb already in the start address", () => {
  const start = HOST + "/app/quillnest?lvb=7&standalone=1";
  const page = load({ href: HOST + "/?lvb=1", storage: "throws", panelUrl: start });
  assert.deepEqual(page.replaced, [HOST + "/app/quillnest?lvb=2&standalone=1"]);
});

test("a navigation that fails is swallowed", () => {
  for (const storage of [new MemoryStorage(), "throws"]) {
    const page = load({ href: HOST + "/", storage, replaceThrows: true });
    assert.deepEqual(page.replaced, []);
    assert.equal(page.global("__LUMVO_DESKTOP__"), true);
  }
});
