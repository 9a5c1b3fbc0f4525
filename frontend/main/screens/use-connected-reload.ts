import { useEffect } from "preact/hooks";
import { use_store } from "../../shared/use-store";
import { appStore } from "../store/app-store";

// Runs load when the screen is shown while the service is connected, and again
// whenever the connection comes back.
export function use_connected_reload(load: () => void): void {
  const connected = use_store(appStore, (s) => s.serverConnected);
  useEffect(() => {
    if (connected) load();
  }, [connected]);
}
