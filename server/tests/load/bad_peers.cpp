#include "bad_peers.h"

#include <gio/gio.h>

#include <memory>
#include <stdexcept>
#include <utility>

namespace {

std::string base64url(const std::string& bytes) {
  g_autofree char* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out = text;
  for (char& c : out) c = c == '+' ? '-' : c == '/' ? '_' : c;
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

std::string from_base64url(std::string text) {
  for (char& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
  while (text.size() % 4) text += '=';
  gsize size = 0;
  g_autofree guchar* bytes = g_base64_decode(text.c_str(), &size);
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

std::string frame_text(const char* type, const Json& data) { return Json{{"type", type}, {"data", data}}.dump(); }

}  // namespace

BadPeers::BadPeers(Rest& rest, std::vector<User> attackers, Target target)
    : rest_(rest), attackers_(std::move(attackers)), target_(std::move(target)) {}

BadPeers::~BadPeers() {
  stop();
  for (size_t i = 0; i < sockets_.size(); ++i) {
    SoupWebsocketConnection* socket = sockets_[i];
    if (!socket) continue;
    if (i < handlers_.size()) g_signal_handler_disconnect(socket, handlers_[i]);
    if (soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN)
      soup_websocket_connection_close(socket, 1000, "done");
    g_object_unref(socket);
  }
}

void BadPeers::connect() {
  sockets_ = open_sockets(rest_, attackers_.size());
  for (size_t i = 0; i < sockets_.size(); ++i) {
    if (!sockets_[i]) throw std::runtime_error("an attacker's socket did not connect");
    handlers_.push_back(on_frames(sockets_[i], [this](SoupWebsocketConnection*, const Json& frame, const std::string&) {
      std::string type = type_of(frame);
      if (type == "STATE_SYNC") ++synced_;
      if (type == "NUDGE_RECV" && on_nudge_) std::exchange(on_nudge_, nullptr)();
    }));
    send_frame(sockets_[i], "HELLO", {{"token", attackers_[i].token}, {"device", "desktop"}, {"client", "attacker"}});
  }
  spin_until([&] { return synced_ == sockets_.size(); });
}

void BadPeers::start() {
  running_ = true;
  step();
}

void BadPeers::stop() {
  stopping_ = true;
  if (!spin_until([&] { return !running_; }, [&] { return tried_; }, 20)) {
    faults_.push_back(std::string(actions()[(next_ - 1) % actions().size()].name) + ": never finished");
    running_ = false;
  }
}

void BadPeers::step() {
  if (stopping_) {
    running_ = false;
    return;
  }
  const Action& action = actions()[next_++ % actions().size()];
  std::string name = action.name;
  action.run(*this, [this, name](bool refused, const std::string& detail) {
    if (refused)
      ++refused_;
    else if (faults_.size() < 20)
      faults_.push_back(name + ": " + detail);
    ++tried_;
    ++answered_;
    // From the loop, not from inside the callback that finished this one.
    later([this] { step(); });
  });
}

void BadPeers::expect_status(const char* method, const std::string& path, const std::string& token,
                             const std::string* body, int status, Done done) {
  rest_.send_async(method, path, token, body, "application/json", [status, done](int got, const Json&) {
    done(got == status, "answered " + std::to_string(got) + ", not " + std::to_string(status));
  });
}

void BadPeers::expect_close(std::vector<std::string> frames, bool auth, Done done) {
  open_socket(rest_, [frames = std::move(frames), auth, done](SoupWebsocketConnection* socket) {
    if (!socket) return done(false, "did not connect");
    auto handler = std::make_shared<gulong>();
    *handler = on_closed(socket, [auth, done, handler](SoupWebsocketConnection* s) {
      int code = soup_websocket_connection_get_close_code(s);
      const char* text = soup_websocket_connection_get_close_data(s);
      std::string reason = text ? text : "";
      // Only a refused sign-in may send the client back to the sign-in dialog.
      bool signs_out = code == 1008 || reason.find("bad token") != std::string::npos || reason.find("policy") != std::string::npos;
      bool refused = auth ? code == 1008 && reason == "bad token" : !signs_out;
      g_signal_handler_disconnect(s, *handler);
      unref_later(s);
      done(refused, "closed with " + std::to_string(code) + " \"" + reason + "\"");
    });
    for (const std::string& text : frames) soup_websocket_connection_send_text(socket, text.c_str());
  });
}

void BadPeers::bad_frames(Done done) {
  const std::string& group = target_.group;
  int64_t victim = target_.victim.id;
  const std::string frames[] = {
      "not json, says the intruder",
      R"([{"type":"NUDGE","data":{}}])",
      R"({"type":42,"data":{}})",
      R"({"type":"GROUP_MSG_SEND","data":"intruder"})",
      R"({"type":"INTRUDER_KIND","data":{"x":1}})",
      frame_text("GROUP_MSG_SEND", {{"sessionId", group}, {"body", "the intruder was here"}, {"clientMsgId", "c_i"}, {"attachments", Json::array()}}),
      frame_text("RENAME_GROUP_SESSION", {{"sessionId", group}, {"name", "intruder"}}),
      frame_text("JOIN_GROUP_SESSION", {{"sessionId", group}}),
      frame_text("LEAVE_GROUP_SESSION", {{"sessionId", group}}),
      frame_text("CREATE_GROUP_SESSION", {{"inviteUserIds", {victim}}}),
      frame_text("TYPING", {{"toUserId", victim}, {"isTyping", true}}),
      frame_text("NUDGE", {{"toUserId", victim}}),
      frame_text("TYPING", {{"toUserId", victim}, {"isTyping", "intruder"}}),
  };
  for (const std::string& text : frames) soup_websocket_connection_send_text(sockets_[0], text.c_str());
  // The protocol has no binary frames.
  soup_websocket_connection_send_binary(sockets_[0], "intruder", 8);
  // One connection's frames are handled in order: the nudge to the other attacker comes back only
  // once all of the above were, and only if the connection is still up.
  on_nudge_ = [done] { done(true, ""); };
  send_frame(sockets_[0], "NUDGE", {{"toUserId", attackers_[1].id}});
  // Counted here beside the one its round adds: each frame is an attempt of its own.
  tried_ += static_cast<int>(std::size(frames));
  refused_ += static_cast<int>(std::size(frames));
}

void BadPeers::before_hello(Done done) {
  std::string token = attackers_[0].token;
  Target target = target_;
  open_socket(rest_, [token, target, done](SoupWebsocketConnection* socket) {
    if (!socket) return done(false, "did not connect");
    send_frame(socket, "GROUP_MSG_SEND", {{"sessionId", target.group}, {"body", "intruder before hello"}, {"clientMsgId", "c_b"}, {"attachments", Json::array()}});
    send_frame(socket, "NUDGE", {{"toUserId", target.victim.id}});
    send_frame(socket, "HELLO", {{"token", token}, {"device", "desktop"}, {"client", "attacker"}});
    auto handler = std::make_shared<gulong>();
    *handler = on_frames(socket, [done, handler](SoupWebsocketConnection* s, const Json& frame, const std::string&) {
      if (type_of(frame) != "STATE_SYNC") return;
      g_signal_handler_disconnect(s, *handler);
      soup_websocket_connection_close(s, 1000, "done");
      unref_later(s);
      done(true, "");
    });
  });
}

// A request written by hand on its own connection; the reply's status line, or "" when none came.
std::string BadPeers::raw_http(const std::string& request) {
  std::string hostport = rest_.base().substr(rest_.base().find("//") + 2);
  g_autoptr(GSocketClient) client = g_socket_client_new();
  g_socket_client_set_timeout(client, 20);
  g_autoptr(GSocketConnection) connection = g_socket_client_connect_to_host(client, hostport.c_str(), 80, nullptr, nullptr);
  if (!connection) return "";
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(connection));
  // The server may answer and close before all of it is written; the answer is what counts.
  g_output_stream_write_all(out, request.data(), request.size(), nullptr, nullptr, nullptr);
  std::string reply;
  char buffer[4096];
  for (gssize n; (n = g_input_stream_read(in, buffer, sizeof buffer, nullptr, nullptr)) > 0;) {
    reply.append(buffer, static_cast<size_t>(n));
    if (reply.find("\r\n") != std::string::npos) break;
  }
  return reply.substr(0, reply.find("\r\n"));
}

std::string BadPeers::bent_token() const {
  const std::string& token = attackers_[0].token;
  size_t first = token.find('.'), second = token.find('.', first + 1);
  Json claims = Json::parse(from_base64url(token.substr(first + 1, second - first - 1)), nullptr, false);
  claims["sub"] = target_.victim.id;
  return token.substr(0, first + 1) + base64url(claims.dump()) + token.substr(second);
}

const std::vector<BadPeers::Action>& BadPeers::actions() {
  static const std::vector<Action> table = {
      {"bad frames", [](BadPeers& p, Done done) { p.bad_frames(std::move(done)); }},
      {"frames before hello", [](BadPeers& p, Done done) { p.before_hello(std::move(done)); }},
      {"oversized frame", [](BadPeers& p, Done done) {
         p.expect_close({frame_text("HELLO", {{"token", p.attackers_[0].token}, {"device", "desktop"}}),
                         frame_text("GROUP_MSG_SEND", {{"sessionId", p.target_.group}, {"body", std::string(300 * 1024, 'i')}})},
                        false, std::move(done));
       }},
      {"hello with a bent token", [](BadPeers& p, Done done) {
         p.expect_close({frame_text("HELLO", {{"token", p.bent_token()}, {"device", "desktop"}})}, true, std::move(done));
       }},
      {"malformed body", [](BadPeers& p, Done done) {
         static const std::string body = "{\"toUserId\": intruder";
         p.expect_status("POST", "/messages", p.attackers_[0].token, &body, 400, std::move(done));
       }},
      {"oversized body", [](BadPeers& p, Done done) {
         static const std::string body = "{\"body\":\"" + std::string(200 * 1024, 'i') + "\"}";
         p.expect_status("POST", "/messages", p.attackers_[0].token, &body, 413, std::move(done));
       }},
      {"message to a victim", [](BadPeers& p, Done done) {
         std::string body = Json{{"toUserId", p.target_.victim.id}, {"body", "intruder"}, {"attachments", Json::array()}}.dump();
         p.expect_status("POST", "/messages", p.attackers_[0].token, &body, 404, std::move(done));
       }},
      {"a victim's history", [](BadPeers& p, Done done) {
         p.expect_status("GET", "/messages/history?buddyId=" + std::to_string(p.target_.victim.id), p.attackers_[0].token,
                         nullptr, 404, std::move(done));
       }},
      {"the victims' group history", [](BadPeers& p, Done done) {
         p.expect_status("GET", "/group-messages/history?sessionId=" + p.target_.group, p.attackers_[1].token, nullptr, 404,
                         std::move(done));
       }},
      {"leaving the victims' group", [](BadPeers& p, Done done) {
         std::string body = Json{{"sessionId", p.target_.group}}.dump();
         p.expect_status("POST", "/group-sessions/leave", p.attackers_[1].token, &body, 404, std::move(done));
       }},
      {"a request with a bent token", [](BadPeers& p, Done done) {
         p.expect_status("GET", "/messages/unread-counts", p.bent_token(), nullptr, 401, std::move(done));
       }},
      {"oversized chunked body", [](BadPeers& p, Done done) {
         std::string request = "POST /messages HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + p.attackers_[0].token +
                               "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
         for (int i = 0; i < 13; ++i) request += "2000\r\n" + std::string(0x2000, 'i') + "\r\n";
         request += "0\r\n\r\n";
         std::string status = p.raw_http(request);
         done(status.rfind("HTTP/1.1 413", 0) == 0, "answered \"" + status + "\"");
       }},
      {"not http", [](BadPeers& p, Done done) {
         std::string status = p.raw_http("INTRUDER \x01\x02 / nonsense\r\n\r\n");
         done(status.rfind("HTTP/1.", 0) == 0 && status.find(" 400 ") == 8, "answered \"" + status + "\"");
       }},
  };
  return table;
}
