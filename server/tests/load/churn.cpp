#include "churn.h"

struct Churn::Worker {
  Churn* churn = nullptr;
  size_t index = 0;
  int round = 0;
  SoupWebsocketConnection* socket = nullptr;
  bool synced = false;
};

Churn::Churn(Rest& rest, std::vector<ChurnUser> own, std::vector<ChurnUser> borrowed, int workers)
    : rest_(rest), own_(std::move(own)), borrowed_(std::move(borrowed)) {
  for (int i = 0; i < workers; ++i) {
    auto worker = std::make_unique<Worker>();
    worker->churn = this;
    worker->index = static_cast<size_t>(i);
    workers_.push_back(std::move(worker));
  }
}

Churn::~Churn() {
  stop();
  for (auto& worker : workers_)
    if (worker->socket) {
      g_signal_handlers_disconnect_by_data(worker->socket, worker.get());
      g_object_unref(worker->socket);
    }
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
    g_signal_connect(socket, "message", G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* message, gpointer data) {
                       auto& w = *static_cast<Worker*>(data);
                       gsize size = 0;
                       auto text = static_cast<const char*>(g_bytes_get_data(message, &size));
                       if (w.synced || std::string(text, size).find("\"STATE_SYNC\"") == std::string::npos) return;
                       w.synced = true;
                       w.churn->leave(w);
                     }),
                     &worker);
    g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                       auto& w = *static_cast<Worker*>(data);
                       if (!w.synced) ++w.churn->refused_;
                       w.churn->finished(w);
                     }),
                     &worker);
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
      g_signal_handlers_disconnect_by_data(worker.socket, &worker);
      g_io_stream_close(soup_websocket_connection_get_io_stream(worker.socket), nullptr, nullptr);
      finished(worker);
    }
  }
}

void Churn::finished(Worker& worker) {
  if (worker.socket) {
    g_signal_handlers_disconnect_by_data(worker.socket, &worker);
    // The socket may be emitting "closed" right now: let go of it from the loop.
    unref_later(worker.socket);
    worker.socket = nullptr;
  }
  ++cycles_;
  if (stopping_) {
    --busy_;
    return;
  }
  cycle(worker);
}
