// The one way the pages reach the core: the object the desktop shell injects as
// window.quendrava before any page script runs. Tests install a stand-in instead.

export interface QuendravaBridge {
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): () => void;
  service(name: string, operation: string, args?: Record<string, unknown>): Promise<unknown>;
}

declare global {
  interface Window {
    quendrava?: QuendravaBridge;
  }
}

let installed: QuendravaBridge | null = null;

export function install_bridge(bridge: QuendravaBridge | null): void {
  installed = bridge;
}

// Without a shell (a page opened in a plain browser) every call fails instead of
// throwing at import time, so the page still renders its disconnected state.
const MISSING_BRIDGE: QuendravaBridge = {
  invoke: (command) => Promise.reject(`no desktop shell to run ${command}`),
  listen: () => () => {},
  service: (name) => Promise.reject(`no desktop shell for ${name}`),
};

export function bridge(): QuendravaBridge {
  return installed ?? window.quendrava ?? MISSING_BRIDGE;
}

export function invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().invoke(command, args) as Promise<T>;
}

export function listen(event: string, handler: (payload: unknown) => void): () => void {
  return bridge().listen(event, handler);
}

export function service<T = unknown>(name: string, operation: string, args?: Record<string, unknown>): Promise<T> {
  return bridge().service(name, operation, args) as Promise<T>;
}
