import { describe, expect, it } from "vitest";
import { selectRoot } from "./routes";

describe("selectRoot", () => {
  it.each([
    ["/start-group-chat", "startGroupChat"],
    ["/start-group-chatroom", "startGroupChat"],
    ["/group-chat", "groupChat"],
    ["/group-chat/anything", "groupChat"],
    ["/chat", "chat"],
    ["/chatty", "chat"],
    ["/", "main"],
    ["/index.html", "main"],
    ["/login", "main"],
    ["/Chat", "main"],
    ["", "main"],
  ])("routes %j to %s", (path, root) => {
    expect(selectRoot(path)).toBe(root);
  });
});
