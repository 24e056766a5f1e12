// Test helper: the page's server addresses pointed at a test server. In a test file:
//   vi.mock("../../shared/addresses", async (real) => (await import("../testing/addresses")).atTestServer(real));
// and set `testServer.base` once the server is up. Until then requests go to a closed loopback port.
export const testServer = { base: "http://127.0.0.1:9" };

export async function atTestServer(real: () => Promise<unknown>) {
  return {
    ...(await real()) as object,
    get HTTP_BASE() {
      return testServer.base;
    },
    get WS_URL() {
      return `${testServer.base.replace(/^http/, "ws")}/ws`;
    },
  };
}
