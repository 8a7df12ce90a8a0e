// Desktop bridge: runs in the main frame of every panel page, at document start, after the window
// shell's page API. Two independent parts: the speech bridge for the panel's "lumvo.tts.*" messages
// and the launcher guard that takes the window back to its own panel.
(function (global) {
  "use strict";

  var PLATFORM_DOMAIN = "@PLATFORM_DOMAIN@";
  var MAX_TEXT = 400;
  var DEFAULT_LANG = "fa-IR";
  var TTS_PREFIX = "lumvo.tts.";

  var KEEP_PARAMS = ["auth", "next", "redirect", "share", "lumvo_sso", "signin", "login", "ticket"];
  var LAUNCHER_PATHS = ["", "/", "/index.html", "/index.htm", "/home"];
  var UNGUARDED_PANEL = "/app/browser";
  var BOUNCE_KEY = "lumvo.scope.bounce";
  var BOUNCE_WINDOW_MS = 15000;
  var BOUNCE_MAX = 3;
  var LVB_MAX = 2;

  function noop() {}

  function isThenable(value) {
    return value !== null && (typeof value === "object" || typeof value === "function") &&
      typeof value.then === "function";
  }

  // ---- helpers without side effects ----------------------------------------------------------

  // The document's own origin: "null" on an opaque page (a sandbox policy, say), where the
  // address's origin would still name the host and the page's own messages would be turned away.
  function pageOrigin() {
    try {
      var own = global.origin;
      return typeof own === "string" ? own : "";
    } catch (e) {
      return "";
    }
  }

  // Scheme and port are deliberately ignored: the panel talks to us from any platform host.
  function isTrustedOrigin(origin, ownOrigin) {
    var own = ownOrigin === undefined ? pageOrigin() : ownOrigin;
    if (typeof origin !== "string") return false;
    if (own !== "" && origin === own) return true;
    var host;
    try {
      host = new URL(origin).hostname;
    } catch (e) {
      return false;
    }
    return host === PLATFORM_DOMAIN || host.endsWith("." + PLATFORM_DOMAIN) ||
      host === "localhost" || host === "127.0.0.1";
  }

  // Cut before trimming, so the limit is on what the page sent, not on what is left.
  function speechText(value) {
    if (typeof value !== "string") return "";
    return value.slice(0, MAX_TEXT).trim();
  }

  function speechLang(value) {
    return typeof value === "string" ? value : DEFAULT_LANG;
  }

  function speechRate(value) {
    return typeof value === "number" && value > 0 && value <= 2 ? value : 1.0;
  }

  function isLauncherEntry(path) {
    return LAUNCHER_PATHS.indexOf(path) !== -1;
  }

  function hasKeepParam(url) {
    for (var i = 0; i < KEEP_PARAMS.length; i++) {
      if (url.searchParams.has(KEEP_PARAMS[i])) return true;
    }
    return false;
  }

  // Opaque origins serialise as "null" but are never the same origin as anything.
  function sameOrigin(a, b) {
    return a.origin !== "null" && a.origin === b.origin;
  }

  // The address to send the window back to, or "" to leave it where it is.
  function scopeTarget(start, here, ref) {
    var startUrl, hereUrl;
    try {
      startUrl = new URL(start);
      hereUrl = new URL(here);
    } catch (e) {
      return "";
    }
    if (!sameOrigin(startUrl, hereUrl)) return "";
    var panel = /^\/app\/([^\/]+)/.exec(startUrl.pathname);
    if (!panel) return "";
    var ownPanel = "/app/" + panel[1];
    if (ownPanel === UNGUARDED_PANEL) return "";
    var path = hereUrl.pathname;
    if (path === ownPanel || path.indexOf(ownPanel + "/") === 0) return "";
    // Sign-in and hand-off addresses must be allowed to finish.
    if (hasKeepParam(hereUrl)) return "";
    if (isLauncherEntry(path)) return startUrl.href;
    if (typeof ref === "string" && ref !== "") {
      var refUrl;
      try {
        refUrl = new URL(ref);
      } catch (e) {
        return "";
      }
      if (sameOrigin(refUrl, startUrl) && isLauncherEntry(refUrl.pathname)) return startUrl.href;
    }
    return "";
  }

  // The count that follows the first "lvb=" that starts a query parameter, 0 when there is none.
  function lvbSeen(here) {
    var found = /[?&]lvb=/.exec(String(here));
    if (!found) return 0;
    var digits = /^\d+/.exec(String(here).slice(found.index + found[0].length));
    return digits ? parseInt(digits[0], 10) : 0;
  }

  // ---- speech bridge -------------------------------------------------------------------------

  function invoke(cmd, args) {
    try {
      var shell = global.__WINDOW_SHELL__;
      if (!shell || !shell.core || typeof shell.core.invoke !== "function") return undefined;
      return shell.core.invoke(cmd, args);
    } catch (e) {
      return undefined;
    }
  }

  function installBridge() {
    if (global.__LUMVO_DESKTOP_BRIDGE_INSTALLED__ === true) return;
    global.__LUMVO_DESKTOP_BRIDGE_INSTALLED__ = true;
    global.__LUMVO_DESKTOP__ = true;

    var nativeTtsProbed = false;
    var nativeTtsAvailable = false;

    // Asked once per page; callers that arrive while it waits see "not available".
    function probeNativeTts() {
      if (nativeTtsProbed) return Promise.resolve(nativeTtsAvailable);
      nativeTtsProbed = true;
      var pending = invoke("tts_available", {});
      if (!isThenable(pending)) {
        nativeTtsAvailable = false;
        return Promise.resolve(false);
      }
      return Promise.resolve(pending).then(function (answer) {
        nativeTtsAvailable = Boolean(answer);
        return nativeTtsAvailable;
      }, function () {
        nativeTtsAvailable = false;
        return false;
      });
    }

    // Fire and forget, without leaving an unhandled rejection in the page's console.
    function send(cmd, args) {
      var pending = invoke(cmd, args);
      if (isThenable(pending)) {
        try {
          pending.then(noop, noop);
        } catch (e) {
          // nothing to report to
        }
      }
    }

    function speak(data) {
      var text = speechText(data.text);
      if (text === "") return;
      var args = { text: text, lang: speechLang(data.lang), rate: speechRate(data.rate) };
      probeNativeTts().then(function (ok) {
        if (ok) send("tts_speak", args);
      });
    }

    function pong(event) {
      var source = event.source;
      var origin = event.origin;
      probeNativeTts().then(function (ok) {
        if (!ok) return;
        try {
          (source || global).postMessage({ type: "lumvo.tts.pong" }, origin === "null" ? "*" : origin);
        } catch (e) {
          // the sender is gone or cannot be posted to
        }
      });
    }

    function onMessage(event) {
      try {
        var data = event.data;
        if (data === null || typeof data !== "object") return;
        var type = data.type;
        if (typeof type !== "string" || type.indexOf(TTS_PREFIX) !== 0) return;
        if (!isTrustedOrigin(event.origin)) return;
        if (type === "lumvo.tts.speak") speak(data);
        else if (type === "lumvo.tts.stop") {
          if (nativeTtsAvailable) send("tts_stop", {});
        } else if (type === "lumvo.tts.ping") pong(event);
      } catch (e) {
        // a malformed message must not disturb the page
      }
    }

    global.addEventListener("message", onMessage);
  }

  // ---- launcher guard ------------------------------------------------------------------------

  function documentReferrer() {
    try {
      var ref = global.document.referrer;
      return typeof ref === "string" ? ref : "";
    } catch (e) {
      return "";
    }
  }

  // Counted in session storage so that a launcher that keeps taking over cannot make us loop.
  function bounceBySession(target) {
    var store = global.sessionStorage;
    var now = Date.now();
    var count = 0;
    var raw = store.getItem(BOUNCE_KEY);
    if (raw !== null && raw !== undefined) {
      var record = JSON.parse(raw);
      if (record !== null && typeof record === "object" && typeof record.t === "number" &&
          now - record.t < BOUNCE_WINDOW_MS && typeof record.n === "number") {
        count = record.n | 0;
      }
    }
    if (count >= BOUNCE_MAX) return;
    store.setItem(BOUNCE_KEY, JSON.stringify({ n: count + 1, t: now }));
    global.location.replace(target);
  }

  // Without session storage the address itself carries the count.
  function bounceByAddress(target, here) {
    var seen = lvbSeen(here);
    if (seen >= LVB_MAX) return;
    var url = new URL(target);
    url.searchParams.set("lvb", String(seen + 1));
    global.location.replace(url.href);
  }

  function runGuard() {
    if (global.self !== global.top) return;
    var start = global.__LV_PANEL_URL;
    if (typeof start !== "string" || start === "") return;
    var here = String(global.location.href);
    var target = scopeTarget(start, here, documentReferrer());
    if (target === "") return;
    try {
      bounceBySession(target);
    } catch (e) {
      try {
        bounceByAddress(target, here);
      } catch (e2) {
        // leave the page where it is
      }
    }
  }

  function installGuard() {
    if (global.__LV_SCOPE_GUARD__ === true) return;
    global.__LV_SCOPE_GUARD__ = true;
    global.__lvScopeTarget = scopeTarget;
    try {
      runGuard();
    } catch (e) {
      // the guard never breaks a page
    }
  }

  // Loaded as a module (the tests) there is no page to install into.
  if (typeof module !== "undefined" && module && module.exports) {
    module.exports = {
      PLATFORM_DOMAIN: PLATFORM_DOMAIN,
      isTrustedOrigin: isTrustedOrigin,
      isLauncherEntry: isLauncherEntry,
      scopeTarget: scopeTarget,
      speechText: speechText,
      speechLang: speechLang,
      speechRate: speechRate,
      lvbSeen: lvbSeen
    };
    return;
  }

  try {
    installBridge();
  } catch (e) {
    // without the bridge the page keeps its own speech fallback
  }
  try {
    installGuard();
  } catch (e) {
    // the guard never breaks a page
  }
})(typeof globalThis !== "undefined" ? globalThis : this);
