import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/preact";
import { install_bridge } from "../../shared/bridge";
import { LocalModelRow } from "../../main/settings/local-model-row";
import { SystemTab } from "../../main/settings/system-tab";
import { appStore, initial_state } from "../../main/store/app-store";
import { emit_from_core, install_stand_in_bridge, settle, type Call } from "./stand-in-bridge";

let calls: Call[];
let model_available: boolean;
let finish_download: { resolve: (v: null) => void; reject: (e: string) => void };

beforeEach(() => {
  appStore.setState(initial_state());
  model_available = false;
  calls = install_stand_in_bridge((command) => {
    if (command === "local_stt_status") return { model_available, model_loaded: model_available, model_path: "" };
    if (command === "download_whisper_model") {
      return new Promise((resolve, reject) => (finish_download = { resolve, reject }));
    }
    return null;
  });
});

afterEach(() => {
  cleanup();
  install_bridge(null);
});

const row = () => within(screen.getByTestId("local-model-row"));

describe("the offline model row", () => {
  it("offers the download, shows its progress, and then the model as ready", async () => {
    render(<LocalModelRow />);
    await settle();
    fireEvent.click(row().getByRole("button", { name: "Download model" }));
    await settle();
    expect(row().getByRole("status").textContent).toBe("Downloading... 0%");
    act(() => emit_from_core("model-download-progress", { percent: 42 }));
    expect(row().getByRole("status").textContent).toBe("Downloading... 42%");
    act(() => emit_from_core("model-download-progress", { percent: "x" }));
    expect(row().getByRole("status").textContent).toBe("Downloading... 42%");
    await act(() => finish_download.resolve(null));
    await settle();
    expect(row().getByText("Ready")).toBeTruthy();
    expect(calls.filter(([c]) => c === "download_whisper_model")).toHaveLength(1);
  });

  it("says why a download failed and offers it again", async () => {
    render(<LocalModelRow />);
    await settle();
    fireEvent.click(row().getByRole("button", { name: "Download model" }));
    await settle();
    await act(() => finish_download.reject("Model download failed: HTTP status 404"));
    await settle();
    expect(row().getByText("Download failed: Model download failed: HTTP status 404")).toBeTruthy();
    expect(row().getByRole("button", { name: "Try again" })).toBeTruthy();
  });

  it("shows a model that is already there as ready, with no download offered", async () => {
    model_available = true;
    render(<LocalModelRow />);
    await settle();
    expect(row().getByText("Ready")).toBeTruthy();
    expect(row().queryByRole("button")).toBeNull();
  });
});

describe("the System tab's switches", () => {
  it.each([
    ["Dictation sounds", "sound_enabled"],
    ["Show indicator overlay", "indicator_enabled"],
    ["Auto-inject text", "auto_inject"],
  ])("%s moves with each press and saves %s", async (label, key) => {
    render(<SystemTab />);
    await settle();
    const control = screen.getByRole("switch", { name: label });
    expect(control.getAttribute("aria-checked")).toBe("true");
    fireEvent.click(control);
    await settle();
    expect(control.getAttribute("aria-checked")).toBe("false");
    fireEvent.click(control);
    await settle();
    expect(control.getAttribute("aria-checked")).toBe("true");
    expect(calls.filter(([c]) => c === "update_settings").map(([, a]) => a)).toEqual([
      { updates: { [key]: false } },
      { updates: { [key]: true } },
    ]);
  });
});
