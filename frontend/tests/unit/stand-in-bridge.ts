import { act } from "@testing-library/preact";
import { install_bridge } from "../../shared/bridge";

export type Call = [string, Record<string, unknown> | undefined];

// Installs a bridge that records every command and answers it through `answer`;
// a value thrown there rejects the call with it, as the shell rejects with its text.
export function install_stand_in_bridge(answer: (command: string, args?: Record<string, unknown>) => unknown = () => null): Call[] {
  const calls: Call[] = [];
  install_bridge({
    async invoke(command, args) {
      calls.push([command, args]);
      return answer(command, args) ?? null;
    },
    listen: () => () => {},
    service: async () => null,
  });
  return calls;
}

// Lets pending answers arrive and the components render what they did with them.
export const settle = () => act(() => new Promise<void>((resolve) => setTimeout(resolve, 0)));
