import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { install_bridge, type QuendravaBridge } from "../../shared/bridge";
import { appStore, initial_state } from "../../main/store/app-store";
import { PARTIAL_POLL_MS, run_recording_pollers } from "../../main/shell/recording-pollers";

// stream_chunk answers only when the test says so, as a slow cloud would.
let pending: ((text: string | null) => void)[] = [];
let partial_calls = 0;

beforeEach(() => {
  vi.useFakeTimers();
  pending = [];
  partial_calls = 0;
  const bridge: QuendravaBridge = {
    invoke(command) {
      if (command !== "stream_chunk") return Promise.resolve(0);
      partial_calls += 1;
      return new Promise((resolve) => pending.push(resolve as (text: string | null) => void));
    },
    listen: () => () => {},
    service: async () => null,
  };
  install_bridge(bridge);
  appStore.setState(initial_state());
});

afterEach(() => {
  vi.useRealTimers();
});

it("asks for the next partial only once the previous one has answered", async () => {
  appStore.setState({ isRecording: true });
  const stop = run_recording_pollers();
  await vi.advanceTimersByTimeAsync(PARTIAL_POLL_MS * 4);
  expect(partial_calls).toBe(1);
  pending[0]("first words");
  await vi.advanceTimersByTimeAsync(PARTIAL_POLL_MS);
  expect(partial_calls).toBe(2);
  expect(appStore.getState().partialText).toBe("first words");
  stop();
});
