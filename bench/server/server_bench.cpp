// olva-server under load: N socket clients on loopback, M one-to-one messages posted over REST and
// delivered over the socket. Prints throughput, delivery latency and whether every message arrived
// exactly once. A benchmark, run by hand:
//   server-bench [--clients N] [--messages M] [--window W] [--server PATH]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_client.h"
#include "latency.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Settings {
  int clients = 200;
  int messages = 20000;
  int window = 128;  // posts in flight at once
  std::string server = OLVA_SERVER_BIN;
};

struct Client : User {
  SoupWebsocketConnection* socket = nullptr;
  bool synced = false;
};

struct Run {
  std::vector<Client> clients;
  std::vector<Clock::time_point> posted_at;
  std::vector<int> deliveries;
  std::vector<double> latency_ms;
  int answered = 0;
  int failed_posts = 0;
  int delivered = 0;
};

Settings parse(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    if (flag == "--server") settings.server = argv[i + 1];
    int value = std::atoi(argv[i + 1]);
    if (value <= 0) continue;
    if (flag == "--clients") settings.clients = std::max(2, value);
    if (flag == "--messages") settings.messages = value;
    if (flag == "--window") settings.window = value;
  }
  return settings;
}

// Set-up cost (password hashing) is not part of the measurement.
void register_clients(ChildServer& server, Rest& rest, Run& run, int count) {
  for (const User& user : sign_up(server, rest, count)) run.clients.push_back({user});
}

// A ring: each user is a buddy of the next one.
void befriend_ring(Rest& rest, Run& run) {
  size_t n = run.clients.size();
  for (size_t i = 0; i < n; ++i) befriend(rest, run.clients[i], run.clients[(i + 1) % n]);
}

void on_frame(SoupWebsocketConnection* socket, gint, GBytes* message, gpointer data) {
  auto* run = static_cast<Run*>(data);
  gsize size = 0;
  auto text = static_cast<const char*>(g_bytes_get_data(message, &size));
  Json frame = Json::parse(std::string(text, size), nullptr, false);
  if (!frame.is_object()) return;
  std::string type = frame.value("type", "");
  if (type == "STATE_SYNC") {
    for (Client& client : run->clients)
      if (client.socket == socket) client.synced = true;
  } else if (type == "MSG_RECV") {
    const Json& data = frame["data"];
    std::string body = data.value("body", "");
    int seq = std::atoi(body.c_str() + 1);
    if (body.empty() || body[0] != 'b' || seq < 0 || seq >= static_cast<int>(run->deliveries.size())) return;
    if (++run->deliveries[seq] == 1) {
      run->latency_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - run->posted_at[seq]).count());
      ++run->delivered;
    }
    send_frame(socket, "MSG_ACK", {{"msgId", data.value("msgId", "")}});
  }
}

void connect_all(Rest& rest, Run& run) {
  std::vector<SoupWebsocketConnection*> sockets = open_sockets(rest, run.clients.size());
  for (size_t i = 0; i < sockets.size(); ++i) {
    Client& client = run.clients[i];
    client.socket = sockets[i];
    if (!client.socket) throw std::runtime_error("a socket did not connect");
    g_signal_connect(client.socket, "message", G_CALLBACK(on_frame), &run);
    send_frame(client.socket, "HELLO", {{"token", client.token}, {"device", "desktop"}, {"client", "bench"}});
    send_frame(client.socket, "PRESENCE_REPORT", {{"state", "online"}, {"note", ""}, {"nowPlaying", ""}});
  }
  spin_until([&] {
    for (const Client& client : run.clients)
      if (!client.synced) return false;
    return true;
  });
}

void exchange(Rest& rest, Run& run, const Settings& settings) {
  size_t n = run.clients.size();
  int next = 0;
  int in_flight = 0;
  int queued = 0;  // idle callbacks not yet run: they use this frame, which must outlive them
  std::function<void()> post_more;
  struct Poster {
    std::function<void()>* post_more;
    int* queued;
  } poster{&post_more, &queued};
  post_more = [&] {
    while (in_flight < settings.window && next < settings.messages) {
      int seq = next++;
      const Client& from = run.clients[static_cast<size_t>(seq) % n];
      const Client& to = run.clients[(static_cast<size_t>(seq) + 1) % n];
      Json body = {{"toUserId", to.id}, {"body", "b" + std::to_string(seq)}, {"attachments", Json::array()}};
      run.posted_at[seq] = Clock::now();
      ++in_flight;
      rest.post_async("/messages", from.token, body, [&](int status, const Json&) {
        --in_flight;
        ++run.answered;
        if (status != 200 && run.failed_posts++ == 0) std::fprintf(stderr, "first failed post: status %d\n", status);
        // Post the next one once this answer is done with, so that its connection is free again.
        ++queued;
        g_idle_add([](gpointer data) -> gboolean {
          auto* self = static_cast<Poster*>(data);
          --*self->queued;
          (*self->post_more)();
          return G_SOURCE_REMOVE;
        }, &poster);
      });
    }
  };
  post_more();
  // Done when every post is answered and every accepted message has arrived; a run that makes no
  // progress for 10 s is over too, and what is missing is reported as lost.
  struct Watch {
    Run* run;
    int last = -1;
    int idle_seconds = 0;
    bool stalled = false;
  } watch{&run};
  guint timer = g_timeout_add_seconds(1, [](gpointer data) -> gboolean {
    auto* w = static_cast<Watch*>(data);
    int progress = w->run->answered + w->run->delivered;
    w->idle_seconds = progress == w->last ? w->idle_seconds + 1 : 0;
    w->last = progress;
    w->stalled = w->idle_seconds >= 10;
    return G_SOURCE_CONTINUE;
  }, &watch);
  spin_until([&] {
    return queued == 0 && (watch.stalled || (run.answered == settings.messages &&
                                             run.delivered >= settings.messages - run.failed_posts));
  });
  g_source_remove(timer);
  if (watch.stalled)
    std::fprintf(stderr, "stalled: %d of %d posts answered, %d delivered\n", run.answered, settings.messages, run.delivered);
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings = parse(argc, argv);
  try {
    ChildServer server(settings.server);
    // Sockets do not count against the session's limit once upgraded; posts share `window` connections.
    Rest rest(server.base(), settings.window);
    Run run;
    run.posted_at.resize(static_cast<size_t>(settings.messages));
    run.deliveries.assign(static_cast<size_t>(settings.messages), 0);

    auto setup_start = Clock::now();
    register_clients(server, rest, run, settings.clients);
    befriend_ring(rest, run);
    connect_all(rest, run);
    double setup_s = std::chrono::duration<double>(Clock::now() - setup_start).count();

    auto start = Clock::now();
    exchange(rest, run, settings);
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Let any late duplicate show itself before counting.
    bool settled = false;
    g_timeout_add(300, [](gpointer flag) -> gboolean { *static_cast<bool*>(flag) = true; return G_SOURCE_REMOVE; }, &settled);
    spin_until([&] { return settled; });

    int doubled = 0, lost = 0;
    for (int count : run.deliveries) {
      if (count == 0) ++lost;
      if (count > 1) ++doubled;
    }
    std::printf("olva-server bench: %d clients, %d messages over REST send and socket delivery (window %d)\n",
                settings.clients, settings.messages, settings.window);
    std::printf("set-up (register, buddies, connect): %.1f s\n", setup_s);
    std::printf("elapsed: %.2f s, %.0f messages/s\n", elapsed, settings.messages / elapsed);
    std::printf("delivery latency: p50 %.2f ms, p99 %.2f ms\n", quantile(run.latency_ms, 0.5), quantile(run.latency_ms, 0.99));
    std::printf("sent %d, failed posts %d, delivered %d, lost %d, doubled %d: %s\n", settings.messages, run.failed_posts,
                run.delivered, lost, doubled, (lost == 0 && doubled == 0 && run.failed_posts == 0) ? "delivered = sent" : "MISMATCH");
    for (Client& client : run.clients)
      if (client.socket) {
        soup_websocket_connection_close(client.socket, 1000, "bench done");
        g_object_unref(client.socket);
      }
    return lost == 0 && doubled == 0 && run.failed_posts == 0 ? 0 : 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "server-bench: %s\n", error.what());
    return 1;
  }
}
