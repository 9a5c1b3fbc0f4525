#include "config/page_bridge_script.h"

const std::string_view PAGE_BRIDGE_SCRIPT = R"JS((() => {
  if (window.quendrava) return;
  const pending = new Map();
  const listeners = new Map();
  let nextId = 1;
  let nextListener = 1;

  const post = (message) => new Promise((resolve, reject) => {
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      const detail = JSON.stringify({ id, ...message });
      document.dispatchEvent(new CustomEvent('quendrava-bridge-message', { detail }));
    } catch (error) {
      pending.delete(id);
      reject(String(error));
    }
  });

  const plainArgs = (args) => (args === undefined || args === null ? {} : args);

  Object.defineProperty(window, '__quendrava_reply', {
    value: (id, ok, value) => {
      const call = pending.get(id);
      if (!call) return;
      pending.delete(id);
      if (ok) call.resolve(value);
      else call.reject(value);
    },
  });

  Object.defineProperty(window, '__quendrava_event', {
    value: (name, payload) => {
      const handlers = listeners.get(name);
      if (!handlers) return;
      for (const handler of [...handlers.values()]) {
        try {
          handler(payload);
        } catch (error) {
          console.error(error);
        }
      }
    },
  });

  Object.defineProperty(window, 'quendrava', {
    value: Object.freeze({
      invoke: (command, args) => post({ kind: 'invoke', command, args: plainArgs(args) }),
      listen: (event, handler) => {
        if (!listeners.has(event)) listeners.set(event, new Map());
        const id = nextListener++;
        listeners.get(event).set(id, handler);
        return () => {
          const handlers = listeners.get(event);
          if (handlers) handlers.delete(id);
        };
      },
      service: (name, operation, args) =>
        post({ kind: 'service', service: name, operation, args: plainArgs(args) }),
    }),
  });
})();
)JS";
