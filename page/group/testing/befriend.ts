// Test helper: makes two accounts of a real olva-server buddies (a asks, b accepts).
import { expect } from "vitest";
import type { TestServer, TestUser } from "../../testing/server";

export async function befriend(server: TestServer, a: TestUser, b: TestUser): Promise<void> {
  const post = (user: TestUser, path: string, body: object) =>
    fetch(`${server.base}${path}`, {
      method: "POST",
      headers: { Authorization: `Bearer ${user.token}`, "Content-Type": "application/json" },
      body: JSON.stringify(body),
    });
  expect((await post(a, "/buddies/request", { imId: b.imId })).ok).toBe(true);
  expect((await post(b, "/buddies/accept", { fromUserId: a.userId })).ok).toBe(true);
}
