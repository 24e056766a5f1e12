#pragma once
// Presence of every user: what the last PRESENCE_REPORT said while the user has a live connection,
// "offline" otherwise. Kept in memory only: after a restart everybody starts offline.
#include <glib.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "json.h"

namespace olva {

struct App;

struct PresenceEntry {
  std::string state = "offline";
  std::string note;
  std::string now_playing;
  std::string device;
  bool coming_online = false;  // connected, first report not yet announced
  guint fallback_timer = 0;
};

class PresenceBook {
 public:
  PresenceBook() = default;
  PresenceBook(const PresenceBook&) = delete;
  PresenceBook& operator=(const PresenceBook&) = delete;
  ~PresenceBook();

  PresenceEntry& entry(int64_t user_id) { return entries_[user_id]; }
  const PresenceEntry* find(int64_t user_id) const;

 private:
  std::map<int64_t, PresenceEntry> entries_;
};

// The PresenceInfo record of a user, as /presence/all and PRESENCE_UPDATE carry it.
Json presence_info(App& app, int64_t user_id);
// Everyone who sees the user's presence: the user, the buddies, and the members of the user's
// group sessions that have not ended.
std::set<int64_t> presence_watchers(App& app, int64_t user_id);
void announce_presence(App& app, int64_t user_id, bool transition_to_online);
// Sends one user's presence to one other user (a new buddy, for instance).
void send_presence_to(App& app, int64_t about_user_id, int64_t to_user_id);

void presence_connected(App& app, int64_t user_id, const std::string& device, bool first_connection);
void presence_reported(App& app, int64_t user_id, const Json& data);
void presence_disconnected(App& app, int64_t user_id);

}  // namespace olva
