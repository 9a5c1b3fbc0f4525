import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { cleanup, fireEvent, render, screen } from "@testing-library/preact";
import { install_bridge } from "../../shared/bridge";
import { Onboarding } from "../../main/screens/onboarding";
import { MICROPHONE_BUSY, MICROPHONE_DENIED, MICROPHONE_FAILED, NO_MICROPHONE } from "../../main/logic/microphone-failure";
import { install_stand_in_bridge, settle } from "./stand-in-bridge";

let get_user_media: ReturnType<typeof vi.fn>;

beforeEach(() => {
  install_stand_in_bridge((command) => (command === "check_accessibility_permission" ? false : null));
  get_user_media = vi.fn();
  Object.defineProperty(navigator, "mediaDevices", { value: { getUserMedia: get_user_media }, configurable: true });
});

afterEach(() => {
  cleanup();
  install_bridge(null);
});

const button = (name: string) => screen.queryByRole("button", { name });
const a_stream = () => ({ getTracks: () => [{ stop: vi.fn() }] });

async function to_permissions() {
  render(<Onboarding onComplete={() => {}} />);
  fireEvent.click(button("Get started")!);
  await settle();
}

async function press(name: string) {
  fireEvent.click(button(name)!);
  await settle();
}

describe("onboarding's microphone", () => {
  it.each([
    ["NotFoundError", NO_MICROPHONE],
    ["OverconstrainedError", NO_MICROPHONE],
    ["NotAllowedError", MICROPHONE_DENIED],
    ["SecurityError", MICROPHONE_DENIED],
    ["NotReadableError", MICROPHONE_BUSY],
    ["AbortError", MICROPHONE_BUSY],
    ["TypeError", MICROPHONE_FAILED],
  ])("a %s says why, offers Try again and a way on without it", async (name, message) => {
    get_user_media.mockRejectedValue(name === "TypeError" ? new TypeError("no media") : new DOMException("x", name));
    await to_permissions();
    expect(button("Continue without microphone")).toBeNull();
    await press("Allow");
    expect(screen.getByRole("alert").textContent).toBe(message);
    expect(button("Continue")!.hasAttribute("disabled")).toBe(true);
    expect(button("Try again")).not.toBeNull();
    await press("Continue without microphone");
    expect(screen.getByRole("heading").textContent).toBe("Your shortcut");
  });

  it("Try again that succeeds grants the microphone and clears the message", async () => {
    get_user_media.mockRejectedValueOnce(new DOMException("x", "NotFoundError")).mockResolvedValueOnce(a_stream());
    await to_permissions();
    await press("Allow");
    expect(screen.getByRole("alert").textContent).toBe(NO_MICROPHONE);
    await press("Try again");
    expect(get_user_media).toHaveBeenCalledTimes(2);
    expect(screen.queryByRole("alert")).toBeNull();
    expect(screen.getByText("Granted")).toBeTruthy();
    expect(button("Continue without microphone")).toBeNull();
    await press("Continue");
    expect(screen.getByRole("heading").textContent).toBe("Your shortcut");
  });
});
