#include "presence.h"

#include "app.h"

namespace olva {
namespace {

// If a new connection sends no report, it is announced as "online" after this long.
constexpr guint kFirstReportWaitMs = 1500;
constexpr size_t kNoteLimit = 500;

struct FallbackData {
  App* app;
  int64_t user_id;
};

gboolean announce_without_report(gpointer data) {
  auto* fallback = static_cast<FallbackData*>(data);
  PresenceEntry& entry = fallback->app->presence.entry(fallback->user_id);
  entry.fallback_timer = 0;
  if (entry.coming_online) {
    entry.coming_online = false;
    entry.state = "online";
    announce_presence(*fallback->app, fallback->user_id, true);
  }
  return G_SOURCE_REMOVE;
}

std::string clipped_text(const Json& data, const char* key) {
  auto it = data.find(key);
  if (it == data.end() || !it->is_string()) return "";
  std::string text = it->get<std::string>();
  if (text.size() > kNoteLimit) {
    text.resize(kNoteLimit);
    // Do not leave half a UTF-8 sequence at the end.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
    if (!text.empty() && (static_cast<unsigned char>(text.back()) & 0x80)) text.pop_back();
  }
  return text;
}

}  // namespace

PresenceBook::~PresenceBook() {
  for (auto& [user, entry] : entries_)
    if (entry.fallback_timer) g_source_remove(entry.fallback_timer);
}

const PresenceEntry* PresenceBook::find(int64_t user_id) const {
  auto it = entries_.find(user_id);
  return it == entries_.end() ? nullptr : &it->second;
}

Json presence_info(App& app, int64_t user_id) {
  int64_t avatar_version = 0;
  auto row = app.db.prepare("SELECT avatar_version FROM users WHERE id = ?");
  if (row.bind(1, user_id).step()) avatar_version = row.integer(0);
  const PresenceEntry* entry = app.presence.find(user_id);
  bool shown = entry && !entry->coming_online && app.hub.online(user_id);
  return Json{{"userId", user_id},
              {"state", shown ? entry->state : "offline"},
              {"note", shown ? entry->note : ""},
              {"nowPlaying", shown ? entry->now_playing : ""},
              {"avatarVersion", avatar_version},
              {"device", entry && app.hub.online(user_id) ? entry->device : ""}};
}

std::set<int64_t> presence_watchers(App& app, int64_t user_id) {
  std::set<int64_t> watchers{user_id};
  auto buddies = app.db.prepare("SELECT buddy_id FROM buddies WHERE user_id = ?");
  buddies.bind(1, user_id);
  while (buddies.step()) watchers.insert(buddies.integer(0));
  auto members = app.db.prepare(
      "SELECT DISTINCT other.user_id FROM group_members mine "
      "JOIN group_members other ON other.session_id = mine.session_id "
      "JOIN group_sessions s ON s.id = mine.session_id "
      "WHERE mine.user_id = ? AND s.ended_at IS NULL");
  members.bind(1, user_id);
  while (members.step()) watchers.insert(members.integer(0));
  return watchers;
}

static Json presence_frame(App& app, int64_t user_id, bool transition_to_online) {
  Json data = presence_info(app, user_id);
  data["transitionToOnline"] = transition_to_online;
  return frame("PRESENCE_UPDATE", std::move(data));
}

void announce_presence(App& app, int64_t user_id, bool transition_to_online) {
  app.hub.send_to_users(presence_watchers(app, user_id), presence_frame(app, user_id, transition_to_online));
}

void send_presence_to(App& app, int64_t about_user_id, int64_t to_user_id) {
  app.hub.send_to_user(to_user_id, presence_frame(app, about_user_id, false));
}

void presence_connected(App& app, int64_t user_id, const std::string& device, bool first_connection) {
  PresenceEntry& entry = app.presence.entry(user_id);
  std::string previous_device = entry.device;
  entry.device = device;
  if (first_connection) {
    entry.coming_online = true;
    if (entry.fallback_timer) g_source_remove(entry.fallback_timer);
    auto* data = g_new(FallbackData, 1);
    *data = FallbackData{&app, user_id};
    entry.fallback_timer = g_timeout_add_full(G_PRIORITY_DEFAULT, kFirstReportWaitMs, announce_without_report, data, g_free);
  } else if (!entry.coming_online && device != previous_device) {
    announce_presence(app, user_id, false);
  }
}

void presence_reported(App& app, int64_t user_id, const Json& data) {
  auto state = data.find("state");
  if (state == data.end() || !state->is_string()) return;
  std::string value = state->get<std::string>();
  if (value != "online" && value != "away" && value != "busy") return;

  PresenceEntry& entry = app.presence.entry(user_id);
  std::string note = clipped_text(data, "note");
  std::string now_playing = clipped_text(data, "nowPlaying");
  bool changed = entry.state != value || entry.note != note || entry.now_playing != now_playing;
  entry.state = value;
  entry.note = note;
  entry.now_playing = now_playing;
  if (entry.coming_online) {
    entry.coming_online = false;
    if (entry.fallback_timer) g_source_remove(entry.fallback_timer);
    entry.fallback_timer = 0;
    announce_presence(app, user_id, true);
  } else if (changed) {
    announce_presence(app, user_id, false);
  }
}

void presence_disconnected(App& app, int64_t user_id) {
  PresenceEntry& entry = app.presence.entry(user_id);
  if (entry.fallback_timer) g_source_remove(entry.fallback_timer);
  entry = PresenceEntry{};
  announce_presence(app, user_id, false);
}

}  // namespace olva
