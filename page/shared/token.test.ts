import { afterEach, describe, expect, it, vi } from "vitest";
import { clearToken, getToken, setToken, TOKEN_KEY } from "./token";

function cookieValue(): string | undefined {
  return document.cookie
    .split(";")
    .map((piece) => piece.trim())
    .find((piece) => piece.startsWith(`${TOKEN_KEY}=`));
}

function withoutLocalStorage(): void {
  vi.spyOn(globalThis, "localStorage", "get").mockImplementation(() => {
    throw new Error("SecurityError");
  });
}

afterEach(() => {
  vi.restoreAllMocks();
  clearToken();
  localStorage.clear();
});

describe("session token", () => {
  it("is kept in local storage and the cookie, and removed from both", () => {
    expect(getToken()).toBeNull();
    setToken("a.b.c");
    expect(localStorage.getItem("im_token")).toBe("a.b.c");
    expect(cookieValue()).toBe("im_token=a.b.c");
    expect(getToken()).toBe("a.b.c");
    clearToken();
    expect(localStorage.getItem("im_token")).toBeNull();
    expect(cookieValue()).toBeUndefined();
    expect(getToken()).toBeNull();
  });

  it("writes the cookie with its attributes only", () => {
    const writes: string[] = [];
    vi.spyOn(document, "cookie", "set").mockImplementation((text: string) => void writes.push(text));
    setToken("t");
    clearToken();
    expect(writes).toEqual([
      "im_token=t; path=/; SameSite=Lax",
      "im_token=; path=/; expires=Thu, 01 Jan 1970 00:00:00 GMT; SameSite=Lax",
    ]);
  });

  it("round-trips blanks and semicolons through the cookie URI-encoded", () => {
    setToken("a b;c");
    expect(cookieValue()).toBe("im_token=a%20b%3Bc");
    localStorage.removeItem("im_token");
    expect(getToken()).toBe("a b;c");
  });

  it("falls back to the cookie when local storage is unavailable", () => {
    withoutLocalStorage();
    setToken("cookie-only");
    expect(getToken()).toBe("cookie-only");
    clearToken();
    expect(getToken()).toBeNull();
  });

  it("reads the cookie when the stored value is empty", () => {
    setToken("from-cookie");
    localStorage.setItem("im_token", "");
    expect(getToken()).toBe("from-cookie");
  });

  it("gives null for a cookie that cannot be decoded", () => {
    document.cookie = "im_token=%E0%A4%A; path=/";
    expect(getToken()).toBeNull();
  });
});
