import { act } from "@testing-library/preact";
import { install_bridge } from "../../shared/bridge";

export type Call = [string, Record<string, unknown> | undefined];

let listeners = new Map<string, Set<(payload: unknown) => void>>();

// Delivers an event from the core to the handlers listening now.
export function emit_from_core(name: string, payload: unknown = null): void {
  for (const handler of [...(listeners.get(name) ?? [])]) handler(payload);
}

// Installs a bridge that records every command and answers it through `answer`;
// a value thrown there rejects the call with it, as the shell rejects with its text.
export function install_stand_in_bridge(answer: (command: string, args?: Record<string, unknown>) => unknown = () => null): Call[] {
  const calls: Call[] = [];
  listeners = new Map();
  install_bridge({
    async invoke(command, args) {
      calls.push([command, args]);
      return answer(command, args) ?? null;
    },
    listen(name, handler) {
      const handlers = listeners.get(name) ?? new Set();
      listeners.set(name, handlers.add(handler));
      return () => void handlers.delete(handler);
    },
    service: async () => null,
  });
  return calls;
}

// Lets pending answers arrive and the components render what they did with them.
export const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
