/** The realtime socket's protocol: frame kinds, exact outbound frames, inbound parsing and the frame dispatcher. */
export * from "./frames";
export { parseFrame, frameTimeMs, type InboundFrame, type FrameParticipant } from "./parse";
export { receivedMessageId, joinedLineId, leftLineId, renamedLineId } from "./ids";
export { withReceivedMessage } from "./receivedInSettings";
export { createFrameDispatcher, type FrameDispatcher, type FrameDispatcherDeps, type RecentGroupMember } from "./dispatcher";
export { shellFrameDeps } from "./shellFrameDeps";
