// The sign-in form's rules, apart from the screen that shows it.

export type LoginMode = "login" | "register";

export interface LoginFields {
  email: string;
  password: string;
  displayName: string;
  inviteCode: string;
}

/** The submit button is enabled only with every field of the mode filled (the password as typed, the rest trimmed). */
export function canSubmit(mode: LoginMode, fields: LoginFields): boolean {
  if (!fields.email.trim() || !fields.password) return false;
  return mode === "login" || (!!fields.displayName.trim() && !!fields.inviteCode.trim());
}

export type SubmitPlan =
  | { kind: "notice"; key: string }
  | { kind: "error"; key: string }
  | { kind: "login"; email: string; password: string }
  | { kind: "register"; email: string; password: string; displayName: string; inviteCode: string };

/** What a submit does: the trimmed values to send, or the text to show instead. */
export function planSubmit(mode: LoginMode, fields: LoginFields): SubmitPlan {
  const email = fields.email.trim();
  const { password } = fields;
  if (mode === "login") {
    if (!email || !password) return { kind: "notice", key: "auth.pleaseEnterEmailAndPassword" };
    return { kind: "login", email, password };
  }
  const displayName = fields.displayName.trim();
  const inviteCode = fields.inviteCode.trim();
  if (!email || !password || !displayName || !inviteCode) return { kind: "error", key: "auth.pleaseFillAllFields" };
  return { kind: "register", email, password, displayName, inviteCode };
}
