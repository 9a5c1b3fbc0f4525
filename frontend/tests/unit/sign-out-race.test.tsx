import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { act, cleanup, render } from "@testing-library/preact";
import { install_bridge } from "../../shared/bridge";
import type { AuthUser } from "../../main/auth/identity";
import type { DocumentData, ProfileDocuments } from "../../main/auth/profile-documents";
import { install_stand_in_bridge, settle } from "./stand-in-bridge";

// The identity service and the profile store, steered by each test.
const steer = vi.hoisted(() => ({
  report: (_user: unknown) => {},
  read: (_uid: string): Promise<unknown> => Promise.resolve(null),
}));

vi.mock("../../main/auth/identity", () => ({
  identity: {
    on_auth_state_changed: (handler: (user: unknown) => void) => {
      steer.report = handler;
      return () => {};
    },
    on_id_token_changed: () => () => {},
    sign_in: async () => {},
    sign_up: async () => {},
    sign_out: async () => void steer.report(null),
  },
}));

vi.mock("../../main/auth/profile-documents", () => ({
  profile_documents: async (): Promise<ProfileDocuments> => ({
    read_from_server: (uid) => steer.read(uid) as Promise<DocumentData | null>,
    read_allowing_cache: async () => null,
    write: async () => {},
    merge_write: async () => {},
    server_timestamp: () => "SERVER_TIME",
  }),
}));

const { AuthProvider, useAuth } = await import("../../main/auth/auth-context");

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

let tokens: () => string[];
let seen: ReturnType<typeof useAuth> | null;

function Probe() {
  seen = useAuth();
  return null;
}


beforeEach(() => {
  seen = null;
  localStorage.clear();
  vi.stubGlobal("fetch", async () => new Response("{}", { status: 200 }));
  const calls = install_stand_in_bridge();
  tokens = () => calls.filter(([command]) => command === "set_auth_token").map(([, args]) => String(args?.token));
});

afterEach(() => {
  cleanup();
  install_bridge(null);
  vi.unstubAllGlobals();
});

const user = (uid: string, token: Promise<string> | string): AuthUser => ({
  uid,
  email: `${uid}@example.com`,
  displayName: null,
  photoURL: null,
  getIdToken: () => Promise.resolve(token),
});

it("drops a profile that arrives after the user signed out", async () => {
  const profile_read = deferred<unknown>();
  steer.read = () => profile_read.promise;
  render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  await act(() => void steer.report(user("alice", "token-a")));
  await settle();
  expect(tokens()).toEqual(["token-a"]);

  await act(() => seen!.signOut());
  await settle();
  profile_read.resolve({ email: "alice@example.com", displayName: "Alice" });
  await settle();

  expect(seen).toMatchObject({ user: null, profile: null, loading: false });
  expect(localStorage.getItem("quendrava_profile")).toBeNull();
  expect(tokens()).toEqual(["token-a", ""]);
});

it("sends no token that arrives after the sign-out, and shows the next account's own profile", async () => {
  const alice_token = deferred<string>();
  steer.read = async (uid) => ({ email: `${uid}@example.com`, displayName: uid });
  render(
    <AuthProvider>
      <Probe />
    </AuthProvider>,
  );
  await act(() => void steer.report(user("alice", alice_token.promise)));
  await act(() => seen!.signOut());
  await act(() => void steer.report(user("bob", "token-b")));
  await settle();
  alice_token.resolve("token-a");
  await settle();

  expect(tokens()).toEqual(["", "token-b"]);
  expect(seen!.profile).toMatchObject({ displayName: "bob" });
  expect(JSON.parse(localStorage.getItem("quendrava_profile")!)).toMatchObject({ displayName: "bob" });
});
