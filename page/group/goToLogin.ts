/** Sends this window to the sign-in route of the page entry. */
export function goToLogin(): void {
  window.location.assign("/login");
}
