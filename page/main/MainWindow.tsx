// The signed-in main window: the re-login dialog, the profile header, the error banner, the buddy
// list (or "Loading…" while the lists reload) and the dialogs the header opens.
import type { CSSProperties } from "react";
import { APP_NAME, VersionFooter } from "../shared";
import { AddBuddyDialog, BuddyList, InvitesDialog, PendingRequestsDialog, ProfileHeader, ReauthDialog } from "./panels";
import { errorBannerStyle } from "./panels/dialogStyles";
import { closeOtherWindows } from "./session/accountSwitch";
import { useMainWindow } from "./state/useMainWindow";
import type { SignOutReason } from "./signOutReason";
import { visibleRecentGroups } from "./windows/recentGroups";

export interface MainWindowProps {
  /** Given a reason when the window itself ends the session; the sign-in screen then says why. */
  onLogout: (reason?: SignOutReason) => void;
}

export const APP_VERSION = "0.2.0";

const rootStyle: CSSProperties = {
  position: "fixed",
  inset: 0,
  display: "flex",
  flexDirection: "column",
  gap: 10,
  padding: 14,
  boxSizing: "border-box",
  fontFamily: "system-ui",
  background: "#f0f4ff",
};

const bannerStyle: CSSProperties = { ...errorBannerStyle, marginTop: 14, marginBottom: 10 };

const listPanelStyle: CSSProperties = {
  border: "1px solid #cfd8ea",
  background: "#ffffff",
  borderRadius: 10,
  padding: 10,
  flex: 1,
  minHeight: 0,
  overflow: "hidden",
  display: "flex",
  flexDirection: "column",
};

const loadingStyle: CSSProperties = { fontSize: 13, opacity: 0.7, padding: 10 };

export function MainWindow({ onLogout }: MainWindowProps) {
  const { state, ops, session, store } = useMainWindow(onLogout);
  // The user's own sign-out also closes the account's conversation and group windows, which would
  // otherwise post as whoever signs in next.
  const signOut = () => {
    onLogout();
    void closeOtherWindows();
  };
  const { reauth } = session;
  const closeAddBuddy = () => store.set({ addBuddyOpen: false, addBuddyValue: "" });

  return (
    <div style={rootStyle} data-testid="main-window">
      <ReauthDialog
        open={reauth.open}
        email={reauth.email}
        password={reauth.password}
        loading={reauth.loading}
        reason={reauth.reason}
        error={reauth.error}
        onEmailChange={reauth.setEmail}
        onPasswordChange={reauth.setPassword}
        onSubmit={() => void reauth.submit()}
        onLogout={signOut}
      />
      <ProfileHeader
        appName={APP_NAME}
        meName={state.me ? state.me.displayName : "…"}
        status={state.status}
        effectiveStatus={state.effectiveStatus}
        avatarSrc={state.avatarSrc}
        nowPlayingText={state.nowPlayingText}
        awayMessage={state.awayMessage}
        language={state.language}
        pendingCount={state.pending.length}
        onChangeStatus={ops.changeStatus}
        onChangeDisplayName={(name) => void ops.changeDisplayName(name)}
        onChangeAwayMessage={ops.changeAwayMessage}
        onChangeNowPlaying={ops.changeNowPlaying}
        onChangeLanguage={(language) => void ops.switchLanguage(language)}
        onPickAvatar={ops.uploadAvatar}
        onPickDefaultAvatar={ops.pickDefaultAvatar}
        onAddBuddy={() => store.set({ addBuddyOpen: true })}
        onInvite={() => store.set({ invitesOpen: true })}
        onStartGroupChat={() => void ops.openStartGroupChat()}
        onOpenPending={() => store.set({ pendingOpen: true })}
        onLogout={signOut}
      />
      {state.banner?.text ? (
        // The add-buddy dialog draws the banner above itself; its place here stays, under the backdrop.
        <div role={state.addBuddyOpen ? undefined : "alert"} style={state.addBuddyOpen ? { ...bannerStyle, visibility: "hidden" } : bannerStyle}>
          {state.banner.text}
        </div>
      ) : null}
      {state.loading ? (
        <div style={loadingStyle}>Loading…</div>
      ) : (
        <div style={listPanelStyle}>
          <BuddyList
            buddies={state.buddies}
            pending={state.pending}
            presence={state.presence}
            query={state.query}
            onQueryChange={(query) => store.set({ query })}
            onOpenChat={(buddy) => void ops.openChat(buddy)}
            onAcceptPending={(userId) => void ops.acceptPendingRequest(userId)}
            onDeclinePending={(userId) => void ops.declinePendingRequest(userId)}
            unreadCounts={state.unreadCounts}
            recentGroups={visibleRecentGroups(state.recentGroups, state.groupSessions, state.me ? Number(state.me.userId) : null)}
            onStartRecentGroup={ops.createGroupSession}
            onRemoveRecentGroup={ops.removeRecentGroup}
            onClearRecentGroups={ops.clearRecentGroups}
            groupSessions={state.groupSessions}
            groupUnreadCounts={state.groupUnreadCounts}
            onOpenGroupChat={(sessionId) => void ops.openGroupChat(sessionId)}
            onLeaveGroupSession={(sessionId) => void ops.leaveGroup(sessionId)}
          />
          <VersionFooter version={APP_VERSION} />
        </div>
      )}
      <AddBuddyDialog
        open={state.addBuddyOpen}
        value={state.addBuddyValue}
        error={state.banner?.text}
        onChange={(addBuddyValue) => store.set({ addBuddyValue })}
        onClose={closeAddBuddy}
        onSubmit={() => void ops.addBuddy()}
      />
      <InvitesDialog open={state.invitesOpen} onClose={() => store.set({ invitesOpen: false })} />
      <PendingRequestsDialog
        open={state.pendingOpen}
        pending={state.pending}
        onClose={() => store.set({ pendingOpen: false })}
        onAccept={(userId) => void ops.acceptPendingRequest(userId)}
        onDecline={(userId) => void ops.declinePendingRequest(userId)}
      />
    </div>
  );
}
