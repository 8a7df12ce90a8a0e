// The window shell's page API: window.__WINDOW_SHELL__ with core.invoke and page events.
// Runs in the main frame before the page's own scripts. The invoke key below is replaced by the
// shell when it injects this file; it lives only in this closure, so page code that runs later
// (or a frame that cannot reach this closure) cannot make a call the shell accepts.
(function () {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "__WINDOW_SHELL__")) return;

  const KEY = "__WS_INVOKE_KEY__";
  const HANDLER = "__ws_invoke";

  // Captured now, before any page script can replace them and watch the message go by.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const PromiseCtor = Promise;
  const then = Promise.prototype.then;
  const apply = Reflect.apply;
  const freeze = Object.freeze;
  const defineProperty = Object.defineProperty;
  const toText = String;
  const toWellFormed = String.prototype.toWellFormed;
  const logError = console.error.bind(console);
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers ? handlers[HANDLER] : undefined;
  const post = channel ? channel.postMessage.bind(channel) : null;

  // A text cut inside a surrogate pair would make the whole message unreadable to the shell's
  // JSON reader; a lone half becomes U+FFFD instead.
  function wellFormed(key, value) {
    return typeof value === "string" && toWellFormed ? apply(toWellFormed, value, []) : value;
  }

  function errorText(e) {
    if (typeof e === "string") return e;
    if (e && typeof e.message === "string") return e.message;
    return toText(e);
  }

  // The shell sends a command's error as a JSON string, so that a NUL in it survives WebKit's
  // C-string error path; anything else (WebKit's own failures) is taken as it is.
  function replyErrorText(e) {
    const text = errorText(e);
    try {
      const decoded = parse(text);
      if (typeof decoded === "string") return decoded;
    } catch (ignored) {
      // not one of ours
    }
    return text;
  }

  function invoke(cmd, args) {
    return new PromiseCtor(function (resolve, reject) {
      if (!post) {
        reject("the window shell's invoke channel is not available");
        return;
      }
      let message;
      try {
        let argsJson = args === undefined ? "{}" : stringify(args, wellFormed);
        if (argsJson === undefined) argsJson = "null";
        // Built by hand so that no toJSON hook ever sees the object that holds the key.
        message = '{"key":"' + KEY + '","cmd":' + stringify(toText(cmd), wellFormed) + ',"args":' + argsJson + "}";
      } catch (e) {
        reject(errorText(e));
        return;
      }
      let pending;
      try {
        pending = post(message);
      } catch (e) {
        reject(errorText(e));
        return;
      }
      apply(then, pending, [
        function (reply) {
          try {
            resolve(typeof reply === "string" ? parse(reply) : reply);
          } catch (e) {
            reject(errorText(e));
          }
        },
        function (e) {
          reject(replyErrorText(e));
        },
      ]);
    });
  }

  // Event name -> (listener id -> handler). Only names listened for here are delivered.
  const listeners = new Map();
  let nextListenerId = 1;

  function removeListener(event, id) {
    const byId = listeners.get(event);
    if (!byId) return false;
    const had = byId.delete(id);
    if (byId.size === 0) listeners.delete(event);
    return had;
  }

  function listen(name, handler) {
    if (typeof handler !== "function") return PromiseCtor.reject("event handler must be a function");
    const event = toText(name);
    const id = nextListenerId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    function unlisten() {
      if (!removeListener(event, id)) return PromiseCtor.resolve();
      return apply(then, invoke("plugin:event|unlisten", { event: event, eventId: id }), [
        function () {},
        function () {},
      ]);
    }
    return apply(then, invoke("plugin:event|listen", { event: event, handler: id }), [
      function () {
        return unlisten;
      },
      function (e) {
        removeListener(event, id);
        throw e;
      },
    ]);
  }

  function emit(name, payload) {
    return invoke("plugin:event|emit", { event: toText(name), payload: payload === undefined ? null : payload });
  }

  function emitTo(target, name, payload) {
    return invoke("plugin:event|emit_to", {
      target: target,
      event: toText(name),
      payload: payload === undefined ? null : payload,
    });
  }

  // Called by the shell with an event name and its payload.
  function dispatch(name, payload) {
    const byId = listeners.get(name);
    if (!byId) return;
    for (const [id, handler] of Array.from(byId)) {
      if (!byId.has(id)) continue;  // unlistened by an earlier handler of this event
      try {
        handler({ event: name, id: id, payload: payload });
      } catch (e) {
        logError(e);
      }
    }
  }

  const api = freeze({
    core: freeze({ invoke: invoke }),
    event: freeze({ listen: listen, emit: emit, emitTo: emitTo }),
  });
  defineProperty(window, "__WINDOW_SHELL__", { value: api, writable: false, enumerable: false, configurable: false });
  defineProperty(window, "__WINDOW_SHELL_DISPATCH__", {
    value: dispatch,
    writable: false,
    enumerable: false,
    configurable: false,
  });
})();
