// Loads the desktop bridge source for the tests, with the platform domain filled in as the build does.
//
// The page fakes below (window, location, document, sessionStorage, postMessage, the window shell's
// invoke) stand in for a browser page: Node has none. The same script runs end to end inside the real
// shell's web view in the e2e tests.
"use strict";

const fs = require("node:fs");
const path = require("node:path");
const vm = require("node:vm");

const PLATFORM_DOMAIN = "lumvo.ir";
const PANEL_ADDRESS = "https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12";
const SOURCE_PATH = process.env.QN_DESKTOP_BRIDGE ||
  path.resolve(__dirname, "../../../scripts/desktop_bridge.js");

function bridgeSource() {
  return fs.readFileSync(SOURCE_PATH, "utf8").split("@PLATFORM_DOMAIN@").join(PLATFORM_DOMAIN);
}

// The pure helpers, exported when the file is loaded as a module.
function loadHelpers() {
  const module = { exports: {} };
  vm.runInNewContext(bridgeSource(), { module, URL, URLSearchParams }, { filename: SOURCE_PATH });
  return module.exports;
}

// Copies a value out of the page's realm, as the native side would see it.
function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

class MemoryStorage {
  constructor(entries = {}) {
    this.items = new Map(Object.entries(entries));
  }
  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    this.items.set(key, String(value));
  }
}

// A promise the test settles by hand, to hold a call "in flight".
function deferred() {
  let resolve, reject;
  const promise = new Promise((res, rej) => { resolve = res; reject = rej; });
  return { promise, resolve, reject };
}

// Lets every pending promise callback of the page run.
function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

// One page load in a fake window.
//   href               the page's address (location.origin is always the one of href)
//   origin             the document's own origin, self.origin (defaults to the one of href; "null" for
//                      an opaque page, such as one served with a sandbox policy)
//   panelUrl           value of window.__LV_PANEL_URL (absent when undefined)
//   referrer           document.referrer, or a function that throws to make it unreadable
//   topFrame           false makes window.top another window
//   storage            a MemoryStorage, "throws" (access denied) or absent
//   now                the page's Date.now()
//   shell              "none" (no page API), "throws" or a function (cmd, args) -> answer
class FakePage {
  constructor(options = {}) {
    const page = this;
    this.invokes = [];
    this.posted = [];
    this.replaced = [];
    this.listeners = [];
    this.replaceThrows = Boolean(options.replaceThrows);

    const href = options.href || "https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12";
    const origin = new URL(href).origin;
    const sandbox = { URL, URLSearchParams };
    sandbox.window = sandbox;
    sandbox.self = sandbox;
    sandbox.origin = options.origin !== undefined ? options.origin : origin;
    sandbox.top = options.topFrame === false ? { postMessage() {} } : sandbox;
    sandbox.location = {
      href,
      origin,
      replace(url) {
        if (page.replaceThrows) throw new Error("navigation blocked");
        page.replaced.push(String(url));
      },
    };
    sandbox.document = {};
    Object.defineProperty(sandbox.document, "referrer", {
      get() {
        if (typeof options.referrer === "function") return options.referrer();
        return options.referrer === undefined ? "" : options.referrer;
      },
    });
    if (options.storage === "throws") {
      Object.defineProperty(sandbox, "sessionStorage", {
        get() { throw new Error("SecurityError: storage is disabled"); },
      });
    } else if (options.storage) {
      sandbox.sessionStorage = options.storage;
    }
    if (options.panelUrl !== undefined) sandbox.__LV_PANEL_URL = options.panelUrl;
    sandbox.addEventListener = (type, fn) => page.listeners.push({ type, fn });
    sandbox.postMessage = (message, targetOrigin) =>
      page.posted.push({ target: "self", message: plain(message), targetOrigin });

    const shell = options.shell === undefined ? () => Promise.resolve(false) : options.shell;
    if (shell === "throws") {
      sandbox.__WINDOW_SHELL__ = { core: { invoke() { throw new Error("channel closed"); } } };
    } else if (typeof shell === "function") {
      sandbox.__WINDOW_SHELL__ = {
        core: {
          invoke(cmd, args) {
            page.invokes.push({ cmd, args: plain(args) });
            return shell(cmd, args);
          },
        },
      };
    }

    this.window = sandbox;
    this.context = vm.createContext(sandbox);
    const now = options.now === undefined ? 1700000000000 : options.now;
    vm.runInContext("Date", this.context).now = () => now;
  }

  // Runs the bridge as the shell's init script would; returns the page for chaining.
  run() {
    vm.runInContext(bridgeSource(), this.context, { filename: SOURCE_PATH });
    return this;
  }

  global(name) {
    return this.window[name];
  }

  // Delivers a message event to every "message" listener, as window.postMessage would.
  message(data, { origin = "https://app.lumvo.ir", source } = {}) {
    const event = { data, origin, source };
    for (const l of this.listeners) if (l.type === "message") l.fn(event);
  }

  // A sender window whose postMessage calls are recorded on this page.
  sender(name) {
    return {
      postMessage: (message, targetOrigin) =>
        this.posted.push({ target: name, message: plain(message), targetOrigin }),
    };
  }

  commands() {
    return this.invokes.map((i) => i.cmd);
  }
}

module.exports = {
  PLATFORM_DOMAIN, PANEL_ADDRESS, bridgeSource, loadHelpers, MemoryStorage, FakePage, deferred, settle,
};
