import { describe, expect, it } from "vitest";
import { SHOWN_LIMIT } from "../../shared/shownText";
import { chatWindowSpec, groupWindowSpec, startGroupWindowSpec } from "./specs";

const ann = { userId: 7, imId: "483 921 774", displayName: "Ann & Bo" };

describe("window specs", () => {
  it.each([
    {
      what: "a conversation with the own name",
      spec: chatWindowSpec(ann, "Me Myself"),
      label: "chat-7",
      url: "/chat?buddy=483%20921%20774&name=Ann%20%26%20Bo&uid=7&myName=Me%20Myself",
      title: "Chat \u2013 Ann & Bo",
      size: [420, 520],
    },
    {
      what: "a conversation while the own name is empty",
      spec: chatWindowSpec(ann, ""),
      label: "chat-7",
      url: "/chat?buddy=483%20921%20774&name=Ann%20%26%20Bo&uid=7",
      title: "Chat \u2013 Ann & Bo",
      size: [420, 520],
    },
    {
      what: "a group with a name needing encoding",
      spec: groupWindowSpec({ id: "s-1", name: "Fun/Games?" }),
      label: "group-s-1",
      url: "/group-chat?sessionId=s-1&name=Fun%2FGames%3F",
      title: "Group \u2013 Fun/Games?",
      size: [480, 600],
    },
    {
      what: "a group without a name",
      spec: groupWindowSpec({ id: "s-2", name: "" }),
      label: "group-s-2",
      url: "/group-chat?sessionId=s-2&name=",
      title: "Group \u2013 ",
      size: [480, 600],
    },
  ])("$what", ({ spec, label, url, title, size }) => {
    expect(spec.label).toBe(label);
    expect(spec.options).toEqual({ url, title, width: size[0], height: size[1], resizable: true });
  });

  it("shows at most the bounded part of a long name in the title bar", () => {
    const long = "N".repeat(SHOWN_LIMIT.name + 1);
    const shown = `${"N".repeat(SHOWN_LIMIT.name)}…`;
    expect(chatWindowSpec({ ...ann, displayName: long }, "").options.title).toBe(`Chat \u2013 ${shown}`);
    expect(groupWindowSpec({ id: "s-3", name: long }).options.title).toBe(`Group \u2013 ${shown}`);
  });

  it("gives the start-group window its minimum size and a fallback title", () => {
    expect(startGroupWindowSpec("Start gruppechat")).toEqual({
      label: "start-group-chat",
      options: { url: "/start-group-chat", title: "Start gruppechat", width: 450, height: 600, resizable: true, minWidth: 360, minHeight: 400 },
    });
    expect(startGroupWindowSpec("").options.title).toBe("Start Group Chat");
  });
});
