import { describe, expect, it, vi } from "vitest";
import type { PlatformAdapter } from "./platform";

const adapter = (): PlatformAdapter => ({ emit: async () => {} });

describe("platform adapter registry", () => {
  it("fails before registration and gives the latest adapter after it", async () => {
    vi.resetModules();
    const { getPlatform, setPlatformAdapter } = await import("./platform");
    expect(() => getPlatform()).toThrow(
      "Platform adapter not initialized. Call setPlatformAdapter() before using shared components.",
    );
    const first = adapter();
    const second = adapter();
    setPlatformAdapter(first);
    setPlatformAdapter(second);
    expect(getPlatform()).toBe(second);
  });
});
