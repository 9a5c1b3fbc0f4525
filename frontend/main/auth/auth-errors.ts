const MESSAGES: Record<string, string> = {
  "auth/email-already-in-use": "An account with this email already exists.",
  "auth/invalid-email": "Invalid email address.",
  "auth/user-not-found": "No account found with this email.",
  "auth/wrong-password": "Incorrect password.",
  "auth/weak-password": "Password must be at least 6 characters.",
  "auth/too-many-requests": "Too many attempts. Try again later.",
  "auth/popup-closed-by-user": "Sign-in cancelled.",
  "auth/invalid-credential": "Invalid email or password.",
};

export function auth_error_message(code: unknown): string {
  return (typeof code === "string" && Object.hasOwn(MESSAGES, code) && MESSAGES[code]) || "Something went wrong. Please try again.";
}

export function failure_code(error: unknown): string {
  return typeof error === "object" && error !== null && "code" in error ? String((error as { code: unknown }).code) : "";
}

export function failure_message(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
