import { useEffect, useState } from "preact/hooks";
import { listen } from "../../shared/bridge";
import { commands } from "../../shared/commands";
import { EVENT } from "../../shared/events";
import { Row } from "./rows";

type ModelState =
  | { kind: "checking" }
  | { kind: "ready" }
  | { kind: "missing" }
  | { kind: "downloading"; percent: number }
  | { kind: "failed"; error: string };

function percent_of(payload: unknown): number | null {
  const percent = (payload as { percent?: unknown } | null)?.percent;
  return typeof percent === "number" ? percent : null;
}

// On-device recognition needs its model on this machine: the row says whether it
// is there and, when it is not, downloads it.
export function LocalModelRow() {
  const [state, setState] = useState<ModelState>({ kind: "checking" });

  useEffect(() => {
    commands
      .local_stt_status()
      .then((status) => setState(status?.model_available ? { kind: "ready" } : { kind: "missing" }))
      .catch(() => setState({ kind: "missing" }));
    return listen(EVENT.model_download_progress, (payload) => {
      const percent = percent_of(payload);
      if (percent !== null) setState((now) => (now.kind === "downloading" ? { kind: "downloading", percent } : now));
    });
  }, []);

  const download = async () => {
    setState({ kind: "downloading", percent: 0 });
    try {
      await commands.download_whisper_model();
      setState({ kind: "ready" });
    } catch (error) {
      setState({ kind: "failed", error: String(error) });
    }
  };

  const description =
    state.kind === "ready"
      ? "Downloaded: dictation runs on this machine"
      : state.kind === "failed"
        ? `Download failed: ${state.error}`
        : "Not on this machine yet; offline dictation needs it";
  return (
    <Row title="Offline model" description={description} testid="local-model-row">
      {state.kind === "checking" ? (
        <span class="text-[13px] text-muted">Checking...</span>
      ) : state.kind === "ready" ? (
        <span class="rounded-full bg-emerald-400/10 px-2.5 py-1 text-[12px] font-medium text-emerald-400">Ready</span>
      ) : state.kind === "downloading" ? (
        <span class="text-[13px] text-secondary" role="status" data-testid="model-download-progress">
          Downloading... {state.percent}%
        </span>
      ) : (
        <button class="btn-secondary px-3 py-1.5 text-[12px]" onClick={() => void download()}>
          {state.kind === "failed" ? "Try again" : "Download model"}
        </button>
      )}
    </Row>
  );
}
