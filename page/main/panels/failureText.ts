/** A failure as the panels show it: its own message, or lacking one its text form. */
export function failureText(error: unknown): string {
  if (error && typeof error === "object" && typeof (error as { message?: unknown }).message === "string") {
    return (error as { message: string }).message;
  }
  return String(error);
}
