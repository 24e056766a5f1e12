#include "user_script.hpp"

#include "velmo/invocation.hpp"

namespace velmo {
namespace {

// The entry point is frozen and defined non-enumerable, non-writable and non-configurable, so the page
// can neither find it by enumerating `window` nor replace the dispatcher that native code calls.
constexpr std::string_view kTemplate = R"JS((() => {
  const label = __LABEL__;
  const handler = window.webkit.messageHandlers.__HANDLER__;
  const post = handler.postMessage.bind(handler);
  const callbacks = new Map();
  let nextId = 1;
  const ipc = Object.freeze({
    windowLabel: label,
    webviewLabel: label,
    // JSON text both ways: the web view's own message serialisation does not keep the order of keys.
    invoke(cmd, args) {
      return post(JSON.stringify({ cmd, args: args ?? {} })).then((text) =>
        typeof text === "string" ? JSON.parse(text) : null,
      );
    },
    registerCallback(fn) {
      const id = nextId++;
      callbacks.set(id, fn);
      return id;
    },
    unregisterCallback(id) {
      callbacks.delete(id);
    },
    dispatch(id, envelope) {
      const fn = callbacks.get(id);
      if (!fn) return;
      try {
        fn(envelope);
      } catch (e) {
        console.error(e);
      }
    },
  });
  Object.defineProperty(window, Symbol.for("velmo.ipc"), {
    value: ipc, enumerable: false, writable: false, configurable: false,
  });
})();
)JS";

void replace(std::string& text, std::string_view placeholder, const std::string& value) {
  text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

std::string entry_point_script(std::string_view label) {
  std::string script(kTemplate);
  replace(script, "__LABEL__", Json(std::string(label)).dump());
  replace(script, "__HANDLER__", kMessageHandler);
  return script;
}

}  // namespace velmo
