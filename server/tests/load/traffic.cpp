#include "traffic.h"

#include <cstdio>
#include <memory>
#include <set>
#include <stdexcept>

namespace {

constexpr const char* kPeerKey = "olva-load-peer";

std::string message_body(size_t sender, int k) { return "m " + std::to_string(sender) + " " + std::to_string(k); }
std::string fence_body(size_t sender) { return "f " + std::to_string(sender); }

// A field of a server frame, or the empty value when it is missing or of another type.
int64_t number_in(const Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::string text_in(const Json& data, const char* key) {
  auto it = data.find(key);
  return it != data.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace

Traffic::Traffic(Rest& rest, std::vector<User> users, int messages) : rest_(rest), messages_(messages) {
  if (users.size() < 5) throw std::invalid_argument("a load run needs at least five users");
  for (User& user : users) peers_.push_back({std::move(user)});
  size_t n = peers_.size(), m = static_cast<size_t>(messages);
  posted_id_.assign(n, std::vector<std::string>(m));
  arrived_id_.assign(n, std::vector<std::string>(m));
  arrivals_.assign(n, std::vector<int>(m, 0));
  fence_id_.assign(n, std::vector<std::string>(2));
  last_arrived_.assign(n, std::vector<int>(2, -1));
}

Traffic::~Traffic() {
  for (Peer& peer : peers_)
    if (peer.socket) {
      g_signal_handlers_disconnect_by_data(peer.socket, this);
      if (soup_websocket_connection_get_state(peer.socket) == SOUP_WEBSOCKET_STATE_OPEN)
        soup_websocket_connection_close(peer.socket, 1000, "load done");
      g_object_unref(peer.socket);
    }
}

void Traffic::befriend_all() {
  size_t n = peers_.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t d : {1u, 2u}) befriend(rest_, peers_[i].user, peers_[(i + d) % n].user);
}

void Traffic::connect_all() {
  std::vector<SoupWebsocketConnection*> sockets = open_sockets(rest_, peers_.size());
  for (size_t i = 0; i < peers_.size(); ++i) {
    Peer& peer = peers_[i];
    peer.socket = sockets[i];
    if (!peer.socket) throw std::runtime_error("a socket did not connect");
    g_object_set_data(G_OBJECT(peer.socket), kPeerKey, GSIZE_TO_POINTER(i + 1));
    g_signal_connect(peer.socket, "message", G_CALLBACK(on_frame), this);
    send_frame(peer.socket, "HELLO", {{"token", peer.user.token}, {"device", "desktop"}, {"client", "load"}});
    send_frame(peer.socket, "PRESENCE_REPORT", {{"state", "online"}, {"note", ""}, {"nowPlaying", ""}});
  }
  spin_until([&] {
    for (const Peer& peer : peers_)
      if (!peer.synced) return false;
    return true;
  });
}

std::string Traffic::start_group() {
  send_frame(peers_[0].socket, "CREATE_GROUP_SESSION", {{"inviteUserIds", {peers_[1].user.id, peers_[2].user.id}}});
  spin_until([&] { return !group_.empty(); });
  return group_;
}

void Traffic::watch_for(std::set<int64_t> strangers, std::string word) {
  strangers_ = std::move(strangers);
  stranger_word_ = std::move(word);
}

void Traffic::on_frame(SoupWebsocketConnection* socket, gint, GBytes* message, gpointer data) {
  gsize size = 0;
  auto text = static_cast<const char*>(g_bytes_get_data(message, &size));
  std::string raw(text ? text : "", size);
  auto* self = static_cast<Traffic*>(data);
  size_t at = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(socket), kPeerKey)) - 1;
  if (!self->stranger_word_.empty() && raw.find(self->stranger_word_) != std::string::npos) ++self->leaked_;
  Json frame = Json::parse(raw, nullptr, false);
  if (frame.is_object() && frame["data"].is_object()) guarded([&] { self->received(at, frame); });
}

void Traffic::received(size_t at, const Json& frame) {
  const std::string type = type_of(frame);
  const Json& data = frame["data"];
  for (const char* key : {"fromUserId", "userId"})
    if (strangers_.count(number_in(data, key))) ++leaked_;
  if (type == "STATE_SYNC") peers_[at].synced = true;
  if (type == "GROUP_SESSION_CREATED" && at == 0) group_ = text_in(data, "sessionId");
  if (type != "MSG_RECV") return;

  std::string body = text_in(data, "body");
  size_t sender = 0;
  int k = 0;
  int64_t from = number_in(data, "fromUserId");
  send_frame(peers_[at].socket, "MSG_ACK", {{"msgId", text_in(data, "msgId")}});
  if (std::sscanf(body.c_str(), "f %zu", &sender) == 1 && body == fence_body(sender) && sender < peers_.size()) {
    size_t distance = (at + peers_.size() - sender) % peers_.size();
    if (distance != 1 && distance != 2) ++misdirected_;
    ++fences_arrived_;
    return;
  }
  if (std::sscanf(body.c_str(), "m %zu %d", &sender, &k) != 2 || sender >= peers_.size() || k < 0 ||
      k >= messages_ || body != message_body(sender, k)) {
    ++misdirected_;
    return;
  }
  if (recipient(sender, k) != at || from != peers_[sender].user.id) ++misdirected_;
  int& last = last_arrived_[at][static_cast<size_t>(k % 2)];
  if (k <= last) ++out_of_order_;
  last = std::max(last, k);
  if (arrivals_[sender][static_cast<size_t>(k)]++ == 0) {
    ++arrived_;
    arrived_id_[sender][static_cast<size_t>(k)] = text_in(data, "msgId");
  }
}

void Traffic::start() {
  for (size_t i = 0; i < peers_.size(); ++i) post_next(i);
}

void Traffic::post_next(size_t sender) {
  Peer& from = peers_[sender];
  if (from.next == messages_) {
    // The fences: nothing this sender posted earlier can arrive after them on the same socket.
    for (size_t d : {1u, 2u}) {
      const User& to = peers_[(sender + d) % peers_.size()].user;
      Json body = {{"toUserId", to.id}, {"body", fence_body(sender)}, {"attachments", Json::array()}};
      rest_.post_async("/messages", from.user.token, body, [this, sender, d](int status, const Json& reply) {
        ++fences_answered_;
        if (status == 200) {
          ++fences_accepted_;
          fence_id_[sender][d - 1] = reply.is_object() ? text_in(reply, "msgId") : "";
        }
      });
    }
    return;
  }
  int k = from.next++;
  Json body = {{"toUserId", peers_[recipient(sender, k)].user.id}, {"body", message_body(sender, k)},
               {"attachments", Json::array()}};
  rest_.post_async("/messages", from.user.token, body, [this, sender, k](int status, const Json& reply) {
    ++answered_;
    std::string id = status == 200 && reply.is_object() ? text_in(reply, "msgId") : "";
    if (id.empty()) ++failed_;
    posted_id_[sender][static_cast<size_t>(k)] = id;
    // The next post waits for the loop, once this answer's connection is free to carry it.
    ++queued_;
    later([this, sender] {
      --queued_;
      post_next(sender);
    });
  });
}

bool Traffic::done() const {
  size_t n = peers_.size();
  return queued_ == 0 && answered_ == static_cast<int>(n) * messages_ && fences_answered_ == static_cast<int>(2 * n) &&
         fences_arrived_ >= fences_accepted_;
}

Tally Traffic::tally() const {
  Tally t;
  t.failed = failed_;
  t.sent = answered_ - failed_;
  t.out_of_order = out_of_order_;
  t.misdirected = misdirected_;
  t.leaked = leaked_;
  for (size_t i = 0; i < peers_.size(); ++i)
    for (size_t k = 0; k < static_cast<size_t>(messages_); ++k) {
      if (posted_id_[i][k].empty()) continue;
      int count = arrivals_[i][k];
      if (count == 0) ++t.lost;
      if (count > 1) ++t.duplicated;
      if (count > 0) ++t.delivered;
      if (count > 0 && arrived_id_[i][k] != posted_id_[i][k]) ++t.id_mismatch;
    }
  return t;
}

std::vector<std::string> Traffic::history_faults() {
  std::vector<std::string> faults;
  size_t n = peers_.size();
  for (size_t i = 0; i < n; ++i)
    for (size_t d : {1u, 2u}) {
      // What the sender had accepted for this buddy, in the order it was posted.
      std::vector<std::string> expected;
      for (size_t k = d - 1; k < static_cast<size_t>(messages_); k += 2)
        if (!posted_id_[i][k].empty()) expected.push_back(posted_id_[i][k]);
      if (!fence_id_[i][d - 1].empty()) expected.push_back(fence_id_[i][d - 1]);

      // Pages of 250, newest first, each in ascending order.
      std::vector<std::string> stored;
      std::string before;
      for (bool more = true; more;) {
        std::string path = "/messages/history?buddyId=" + std::to_string(peers_[(i + d) % n].user.id) + "&limit=250";
        if (!before.empty()) path += "&before=" + before;
        int status = 0;
        Json page = rest_.call("GET", path, peers_[i].user.token, nullptr, &status);
        if (status != 200 || !page["messages"].is_array()) {
          faults.push_back("history of " + std::to_string(i) + " with +" + std::to_string(d) + ": status " + std::to_string(status));
          break;
        }
        std::vector<std::string> ids;
        for (const Json& message : page["messages"]) ids.push_back(message.is_object() ? text_in(message, "id") : "");
        stored.insert(stored.begin(), ids.begin(), ids.end());
        more = page["hasMore"] == true && !ids.empty();
        if (more) before = ids.front();
      }
      if (stored != expected)
        faults.push_back("history of " + std::to_string(i) + " with +" + std::to_string(d) + ": " +
                         std::to_string(stored.size()) + " stored, " + std::to_string(expected.size()) + " expected");
    }
  return faults;
}
