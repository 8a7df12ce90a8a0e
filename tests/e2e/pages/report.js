// Helpers the test pages share, as window.qnPage: reports to the stand-in and shell calls settled into
// plain objects. A page loads it with <script src="/pages/report.js"> before its own script: the relative
// address keeps it on the page's own origin, and it only defines qnPage, so the page's own script still
// sees exactly what the shell's page scripts left behind.
(function () {
  "use strict";

  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    try { return JSON.stringify(e); } catch (_) { return String(e); }
  }

  // A report function: each call POSTs base() with the given object's fields to /__report on the page's
  // own host, after the reports before it. Options: keepalive (the last reports of a closing page still
  // go out), show (called with each body as it is made).
  function reporter(base, options) {
    const opts = options || {};
    let queue = Promise.resolve();
    return function report(obj) {
      const body = Object.assign(base ? base() : {}, obj);
      if (opts.show) opts.show(body);
      queue = queue.then(() =>
        fetch("/__report", { method: "POST", body: JSON.stringify(body), keepalive: opts.keepalive === true,
                             cache: "no-store" })
          .catch(() => {}));
      return queue;
    };
  }

  // {ok: true, value} (undefined as null, so that it survives JSON) or {ok: false, error: describe(e)}.
  async function settle(make, describe) {
    try {
      const value = await make();
      return { ok: true, value: value === undefined ? null : value };
    } catch (e) {
      return { ok: false, error: (describe || errorText)(e) };
    }
  }

  function shellApi() {
    const api = window.__WINDOW_SHELL__;
    if (!api) throw new Error("no window.__WINDOW_SHELL__");
    return api;
  }

  // The shell's core invoke, settled; no arguments are sent as {}.
  function invoke(cmd, args) {
    return settle(() => shellApi().core.invoke(cmd, args === undefined ? {} : args));
  }

  window.qnPage = Object.freeze({ errorText: errorText, reporter: reporter, settle: settle, shellApi: shellApi,
                                  invoke: invoke });
})();
