// The launcher guard's decision, and the address counter it falls back on.
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const { loadHelpers, PANEL_ADDRESS } = require("./bridge_harness.js");

const { scopeTarget, isLauncherEntry, lvbSeen } = loadHelpers();
const HOST = "https://app.lumvo.ir";
const BACK = PANEL_ADDRESS;

test("scopeTarget with the panel address as start", async (t) => {
  const cases = [
    // [what, here, ref, expected]
    ["launcher root", HOST + "/", "", BACK],
    ["launcher root without a slash", HOST, "", BACK],
    ["launcher /home", HOST + "/home", "", BACK],
    ["launcher /index.html", HOST + "/index.html", "", BACK],
    ["launcher /index.htm", HOST + "/index.htm", "", BACK],
    ["launcher root with a fragment and another query key", HOST + "/?lvb=1&x=2#top", "", BACK],
    ["/home/ is not a launcher path", HOST + "/home/", "", ""],
    ["/HOME is not a launcher path", HOST + "/HOME", "", ""],
    ["the own panel itself", HOST + "/app/quillnest", "", ""],
    ["the own panel with a slash", HOST + "/app/quillnest/", "", ""],
    ["below the own panel", HOST + "/app/quillnest/play/7?x=1", HOST + "/", ""],
    ["another panel", HOST + "/app/other", "", ""],
    ["the platform's API path", HOST + "/api/auth/refresh", "", ""],
    ["a panel whose name starts like ours, from no launcher", HOST + "/app/quillnest-beta", "", ""],
    ["a panel whose name starts like ours, from the launcher", HOST + "/app/quillnest-beta", HOST + "/", BACK],
    ["another panel reached from the launcher root", HOST + "/app/other", HOST + "/", BACK],
    ["another panel reached from /home", HOST + "/app/other?x=1", HOST + "/home", BACK],
    ["another panel reached from a launcher page with a query", HOST + "/app/other", HOST + "/?a=1", BACK],
    ["another panel reached from another panel", HOST + "/app/other", HOST + "/app/third", ""],
    ["another panel reached from another host's root", HOST + "/app/other", "https://other.example/", ""],
    ["another panel reached from the launcher over http", HOST + "/app/other", "http://app.lumvo.ir/", ""],
    ["another panel with an unparsable referrer", HOST + "/app/other", "not a url", ""],
    ["another host", "https://x.lumvo.ir/", "", ""],
    ["another host reached from our launcher", "https://other.example/app/x", HOST + "/", ""],
    ["the panel host over http", "http://app.lumvo.ir/", "", ""],
    ["the panel host on another port", "https://app.lumvo.ir:8443/", "", ""],
    ["the session address of the sign-in hand-off",
      HOST + "/api/sso/session?ticket=T0123456789abcdef&next=%2Fapp%2Fquillnest%3Fstandalone%3D1", HOST + "/", ""],
    ["a launcher key without a value", HOST + "/?next", "", ""],
    ["a key that only starts like a kept one", HOST + "/?nextx=1&authx=2", "", BACK],
    ["an encoded kept key", HOST + "/?%74icket=1", "", ""],
    ["unparsable here", "::nope::", "", ""],
    ["empty here", "", "", ""],
  ];
  for (const [what, here, ref, expected] of cases) {
    await t.test(what, () => assert.equal(scopeTarget(PANEL_ADDRESS, here, ref), expected));
  }
});

test("the launcher root with each kept query key is left alone", async (t) => {
  const keys = ["auth", "next", "redirect", "share", "lumvo_sso", "signin", "login", "ticket"];
  for (const key of keys) {
    await t.test(key, () => {
      assert.equal(scopeTarget(PANEL_ADDRESS, `${HOST}/?${key}=1`, ""), "");
      assert.equal(scopeTarget(PANEL_ADDRESS, `${HOST}/home?a=b&${key}=`, HOST + "/"), "");
      assert.equal(scopeTarget(PANEL_ADDRESS, `${HOST}/app/other?${key}=x`, HOST + "/"), "");
    });
  }
});

test("scopeTarget judges the start address", async (t) => {
  const cases = [
    // [what, start, here, ref, expected]
    ["the browser panel is never guarded", HOST + "/app/browser?x=1", HOST + "/", "", ""],
    ["nor below it", HOST + "/app/browser/tab", HOST + "/home", "", ""],
    ["a panel named like browser is guarded", HOST + "/app/browsers", HOST + "/", "", HOST + "/app/browsers"],
    ["a start below its panel keeps the whole start", HOST + "/app/quillnest/play?x=1", HOST + "/",
      "", HOST + "/app/quillnest/play?x=1"],
    ["its own panel root is left", HOST + "/app/quillnest/play?x=1", HOST + "/app/quillnest", "", ""],
    ["a start outside /app/ is no panel", HOST + "/quillnest", HOST + "/", "", ""],
    ["a start of /app/ alone is no panel", HOST + "/app/", HOST + "/", "", ""],
    ["an empty panel segment is no panel", HOST + "/app//x", HOST + "/", "", ""],
    ["a start at the root is no panel", HOST + "/", HOST + "/", "", ""],
    ["the start comes back serialised", "HTTPS://APP.LUMVO.IR:443/app/quillnest?standalone=1", HOST + "/", "",
      HOST + "/app/quillnest?standalone=1"],
    ["opaque origins are never the same", "lv:/app/quillnest", "lv:/", "", ""],
    ["an unparsable start", "app.lumvo.ir/app/quillnest", HOST + "/", "", ""],
    ["an empty start", "", HOST + "/", "", ""],
    ["a missing start", undefined, HOST + "/", "", ""],
    ["a missing here", PANEL_ADDRESS, undefined, "", ""],
    ["a missing referrer", PANEL_ADDRESS, HOST + "/app/other", undefined, ""],
  ];
  for (const [what, start, here, ref, expected] of cases) {
    await t.test(what, () => assert.equal(scopeTarget(start, here, ref), expected));
  }
});

test("isLauncherEntry compares the path exactly", () => {
  for (const p of ["", "/", "/index.html", "/index.htm", "/home"]) assert.equal(isLauncherEntry(p), true, p);
  for (const p of ["/home/", "/Home", "/index", "index.html", "/app/home", " /", "/?"]) {
    assert.equal(isLauncherEntry(p), false, p);
  }
});

test("lvbSeen reads the first lvb= that starts a query parameter", () => {
  const cases = [
    [HOST + "/", 0],
    [HOST + "/?lvb=1", 1],
    [HOST + "/?x=1&lvb=2", 2],
    [HOST + "/?lvb=12&lvb=1", 12],
    [HOST + "/?xlvb=5", 0],
    [HOST + "/?xlvb=5&lvb=1", 1],
    [HOST + "/?lvb=&lvb=3", 0],
    [HOST + "/?lvb=abc", 0],
    [HOST + "/?lvb=1x", 1],
    [HOST + "/lvb=4", 0],
  ];
  for (const [here, seen] of cases) assert.equal(lvbSeen(here), seen, here);
});
