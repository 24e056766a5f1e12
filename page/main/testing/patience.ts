// How long a test waits for a real server's answer before it fails: generous, since other suites
// share the machine. Nothing measures speed with it.
export const patiently = { timeout: 10000, interval: 20 };

/**
 * Retries `check` until it passes, like vi.waitFor, but never moves a faked clock: for tests that
 * fake only Date and set it themselves.
 */
export async function until(check: () => void): Promise<void> {
  const giveUp = performance.now() + patiently.timeout;
  for (;;) {
    try {
      check();
      return;
    } catch (error) {
      if (performance.now() > giveUp) throw error;
      await new Promise((resolve) => setTimeout(resolve, patiently.interval));
    }
  }
}
