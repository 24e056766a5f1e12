/** The main window's panels: header, buddy list, dialogs and the small widgets they share. */
export { LOGO_URL, FLAG_EU_URL, FLAG_DK_URL } from "./images";
export { Modal, type ModalProps } from "./Modal";
export { IconButton, type IconButtonProps } from "./IconButton";
export { InlineEditableText, type InlineEditableTextProps } from "./InlineEditableText";
export { useInlineEdit, type InlineEdit } from "./useInlineEdit";
export { ProfileHeader, type ProfileHeaderProps } from "./ProfileHeader";
export { BuddyList, type BuddyListProps } from "./BuddyList";
export { truncateText, isDefaultGroupName, type PresenceMap, type PresenceEntry, type RecentGroupEntry } from "./buddyList";
export { PendingRequestsDialog, type PendingRequestsDialogProps } from "./PendingRequestsDialog";
export { AddBuddyDialog, type AddBuddyDialogProps } from "./AddBuddyDialog";
export { InvitesDialog, type InvitesDialogProps } from "./InvitesDialog";
export { formatInviteExpiry, MAX_ACTIVE_INVITES } from "./invites";
export { ReauthDialog, type ReauthDialogProps } from "./ReauthDialog";
