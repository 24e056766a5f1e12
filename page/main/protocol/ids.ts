// Ids the main window makes for stored lines that carry no server id. They are written to the
// history files and read by the other windows, so their forms never change.

/** A received one-to-one message without a message id. */
export const receivedMessageId = (fromUserId: number, tsMs: number) => `in:${fromUserId}:${tsMs}`;

export const joinedLineId = (userId: number, tsMs: number) => `sys:joined:${userId}:${tsMs}`;

export const leftLineId = (userId: number, tsMs: number) => `sys:left:${userId}:${tsMs}`;

export const renamedLineId = (tsMs: number) => `sys:renamed:${tsMs}`;
