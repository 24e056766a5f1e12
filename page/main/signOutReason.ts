import type { UserErrorOptions } from "../shared";

/** Why the main window signed the user out, for the sign-in screen to say: a failure and the options of its text. */
export interface SignOutReason {
  error: unknown;
  options: UserErrorOptions;
}
