import { afterEach, describe, expect, it } from "vitest";
import { FakeWebSocket } from "../../testing/fakeWebSocket";
import {
  createGroupSessionFrame,
  goodbyeFrame,
  groupMsgSendFrame,
  helloFrame,
  joinGroupSessionFrame,
  leaveGroupSessionFrame,
  msgAckFrame,
  nudgeFrame,
  presenceReportFrame,
  renameGroupSessionFrame,
  sendFrame,
  typingFrame,
  type SocketFrame,
} from "./frames";

afterEach(() => FakeWebSocket.reset());

describe("outbound frames", () => {
  it.each<[SocketFrame<object>, string]>([
    [helloFrame("tok.en"), '{"type":"HELLO","data":{"token":"tok.en","device":"desktop","client":"velmo-main"}}'],
    [helloFrame(null), '{"type":"HELLO","data":{"token":"","device":"desktop","client":"velmo-main"}}'],
    [presenceReportFrame("away", "AFK", "  Song  "), '{"type":"PRESENCE_REPORT","data":{"state":"away","note":"AFK","nowPlaying":"Song"}}'],
    [typingFrame(7, true), '{"type":"TYPING","data":{"toUserId":7,"isTyping":true}}'],
    [nudgeFrame(7), '{"type":"NUDGE","data":{"toUserId":7}}'],
    [msgAckFrame("m-1"), '{"type":"MSG_ACK","data":{"msgId":"m-1"}}'],
    [createGroupSessionFrame([9, 3, 5]), '{"type":"CREATE_GROUP_SESSION","data":{"inviteUserIds":[9,3,5]}}'],
    [joinGroupSessionFrame("s1"), '{"type":"JOIN_GROUP_SESSION","data":{"sessionId":"s1"}}'],
    [leaveGroupSessionFrame("s1"), '{"type":"LEAVE_GROUP_SESSION","data":{"sessionId":"s1"}}'],
    [renameGroupSessionFrame("s1", "  Team  "), '{"type":"RENAME_GROUP_SESSION","data":{"sessionId":"s1","name":"Team"}}'],
    [
      groupMsgSendFrame("s1", " hi ", "c_1"),
      '{"type":"GROUP_MSG_SEND","data":{"sessionId":"s1","body":" hi ","clientMsgId":"c_1","attachments":[]}}',
    ],
    [goodbyeFrame(), '{"type":"GOODBYE","data":{}}'],
  ])("%j is sent as its exact text", (frame, text) => {
    const socket = new FakeWebSocket("ws://x/ws");
    socket.open();
    expect(sendFrame(socket as unknown as WebSocket, frame)).toBe(true);
    expect(socket.sent).toEqual([text]);
  });

  it("drops a frame unless the socket is open", () => {
    const connecting = new FakeWebSocket("ws://x/ws");
    const closed = new FakeWebSocket("ws://x/ws");
    closed.open();
    closed.closed(1000);
    for (const socket of [null, undefined, connecting, closed]) {
      expect(sendFrame(socket as unknown as WebSocket | null, goodbyeFrame())).toBe(false);
    }
    expect([connecting.sent, closed.sent]).toEqual([[], []]);
  });
});
