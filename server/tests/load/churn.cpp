#include "churn.h"

#include <utility>

struct Churn::Worker {
  size_t index = 0;
  int round = 0;
  SoupWebsocketConnection* socket = nullptr;
  gulong handlers[2] = {0, 0};
  bool synced = false;

  void let_go() {
    if (!socket) return;
    for (gulong& id : handlers)
      if (id) g_signal_handler_disconnect(socket, std::exchange(id, 0));
    unref_later(std::exchange(socket, nullptr));
  }
};

Churn::Churn(Rest& rest, std::vector<ChurnUser> own, std::vector<ChurnUser> borrowed, int workers)
    : rest_(rest), own_(std::move(own)), borrowed_(std::move(borrowed)) {
  for (int i = 0; i < workers; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->index = static_cast<size_t>(i);
    workers_.push_back(std::move(worker));
  }
}

Churn::~Churn() {
  stop();
  for (auto& worker : workers_) worker->let_go();
}

void Churn::start() {
  for (auto& worker : workers_) {
    ++busy_;
    cycle(*worker);
  }
}

void Churn::stop() {
  stopping_ = true;
  // A worker whose socket never answers would hold this forever; the test sees it in `stuck()`.
  stuck_ = !spin_until([&] { return busy_ == 0; }, [&] { return cycles_; }, 20);
}

void Churn::cycle(Worker& worker) {
  bool borrow = worker.round % 2 == 1 && !borrowed_.empty();
  const ChurnUser& who = borrow ? borrowed_[(worker.index * 7 + static_cast<size_t>(worker.round)) % borrowed_.size()]
                                : own_[worker.index % own_.size()];
  worker.synced = false;
  open_socket(rest_, [this, &worker, who](SoupWebsocketConnection* socket) {
    if (!socket) {
      ++refused_;
      finished(worker);
      return;
    }
    worker.socket = socket;
    worker.handlers[0] = on_frames(socket, [this, &worker](SoupWebsocketConnection*, const Json& frame, const std::string&) {
      if (worker.synced || type_of(frame) != "STATE_SYNC") return;
      worker.synced = true;
      leave(worker);
    });
    worker.handlers[1] = on_closed(socket, [this, &worker](SoupWebsocketConnection*) {
      if (!worker.synced) ++refused_;
      finished(worker);
    });
    send_frame(socket, "HELLO", {{"token", who.user.token}, {"device", "web"}, {"client", "churn"}});
    send_frame(socket, "PRESENCE_REPORT", {{"state", "away"}, {"note", "brb"}, {"nowPlaying", ""}});
    send_frame(socket, "NUDGE", {{"toUserId", who.buddy}});
  });
}

void Churn::leave(Worker& worker) {
  switch (worker.round++ % 3) {
    case 0:
      send_frame(worker.socket, "GOODBYE");
      soup_websocket_connection_close(worker.socket, 1000, "window close");
      break;
    case 1:
      soup_websocket_connection_close(worker.socket, 0, nullptr);
      break;
    default: {
      // Cut: the server sees the stream end with no close frame.
      g_io_stream_close(soup_websocket_connection_get_io_stream(worker.socket), nullptr, nullptr);
      finished(worker);
    }
  }
}

void Churn::finished(Worker& worker) {
  // The socket may be emitting "closed" right now: it is let go of from the loop.
  worker.let_go();
  ++cycles_;
  if (stopping_) {
    --busy_;
    return;
  }
  cycle(worker);
}
