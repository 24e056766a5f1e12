// The event bus as the page reaches it: who receives what, and which names are refused.
#include "event_service.hpp"

#include <gtest/gtest.h>

namespace velmo {
namespace {

class EventService : public ::testing::Test {
 protected:
  // Runs plugin:event|<name> as the view `label` calls it.
  Outcome run(const std::string& label, const std::string& name, Json args) {
    const Caller caller{label, label, true};
    const CommandCall call{caller, "plugin:event|" + name, args, nullptr, {}};
    return commands_.at(name)(call);
  }
  void listen(const std::string& label, const std::string& event, int handler) {
    ASSERT_TRUE(run(label, "listen", {{"event", event}, {"handler", handler}}).ok);
  }
  // The deliveries as "label#handler".
  std::vector<std::string> received() {
    std::vector<std::string> out;
    for (const Delivery& d : delivered_) out.push_back(d.label + "#" + std::to_string(d.handler));
    delivered_.clear();
    return out;
  }

  EventBus bus_;
  std::vector<Delivery> delivered_;
  Commands commands_ = event_commands(
      bus_, [this](std::vector<Delivery> d) { delivered_.insert(delivered_.end(), d.begin(), d.end()); });
};

TEST_F(EventService, EmitReachesEveryListenerOfTheNameTheEmittersOwnIncluded) {
  listen("main", "chat:recv", 1);
  listen("chat-7", "chat:recv", 1);
  listen("chat-7", "chat:recv", 2);
  listen("group-x", "other", 1);

  const Outcome listened = run("main", "listen", {{"event", "x"}, {"handler", 9}});
  EXPECT_EQ(listened.value, 9);  // the page's handler id comes back

  EXPECT_TRUE(run("chat-7", "emit", {{"event", "chat:recv"}, {"payload", {{"body", "hi"}}}}).ok);
  ASSERT_EQ(delivered_.size(), 3u);
  EXPECT_EQ(delivered_[0].envelope.dump(), R"({"event":"chat:recv","payload":{"body":"hi"},"id":1})");
  EXPECT_EQ(delivered_[2].envelope.dump(), R"({"event":"chat:recv","payload":{"body":"hi"},"id":2})");
  EXPECT_EQ(received(), (std::vector<std::string>{"main#1", "chat-7#1", "chat-7#2"}));

  // A payload left out arrives as null.
  run("main", "emit", {{"event", "other"}});
  ASSERT_EQ(delivered_.size(), 1u);
  EXPECT_TRUE(delivered_[0].envelope["payload"].is_null());
}

TEST_F(EventService, EmitToReachesOnlyThatWindowAndIsDroppedWithoutOne) {
  listen("main", "presence:update", 1);
  listen("chat-7", "presence:update", 4);
  listen("chat-8", "presence:update", 4);

  run("main", "emit_to", {{"target", "chat-7"}, {"event", "presence:update"}, {"payload", 1}});
  EXPECT_EQ(received(), (std::vector<std::string>{"chat-7#4"}));
  EXPECT_TRUE(run("main", "emit_to", {{"target", "chat-9"}, {"event", "presence:update"}}).ok);
  EXPECT_TRUE(received().empty());
}

TEST_F(EventService, UnlistenAndDroppingAViewStopDeliveries) {
  listen("main", "e", 1);
  listen("main", "e", 1);  // the same listener twice is still one
  listen("main", "e", 2);
  listen("chat-7", "e", 1);
  run("main", "unlisten", {{"event", "e"}, {"eventId", 2}});
  run("main", "emit", {{"event", "e"}});
  EXPECT_EQ(received(), (std::vector<std::string>{"main#1", "chat-7#1"}));

  // The view navigated or went away: its listeners go, the others stay.
  bus_.drop("main");
  EXPECT_FALSE(bus_.has_listener("main", "e"));
  run("chat-7", "emit", {{"event", "e"}});
  EXPECT_EQ(received(), (std::vector<std::string>{"chat-7#1"}));
}

TEST_F(EventService, RefusesNamesOutsideTheAlphabet) {
  struct Case {
    std::string command;
    Json args;
    std::string error;  // empty: accepted
  };
  const std::vector<Case> cases{
      {"listen", {{"event", "velmo://focus-changed"}, {"handler", 1}}, ""},
      {"listen", {{"event", "a-Z_0/9:b"}, {"handler", 1}}, ""},
      {"listen", {{"event", "chat recv"}, {"handler", 1}}, "invalid event name: chat recv"},
      {"listen", {{"event", ""}, {"handler", 1}}, "invalid event name: "},
      {"listen",
       {{"event", "e"}, {"handler", "1"}},
       "invalid args `handler` for command `plugin:event|listen`: expected an integer"},
      {"emit", {{"event", "caf\xc3\xa9"}}, "invalid event name: caf\xc3\xa9"},
      {"emit", {{"payload", 1}}, "invalid args `event` for command `plugin:event|emit`: expected a string"},
      {"emit_to", {{"target", "chat 7"}, {"event", "e"}}, "invalid label: chat 7"},
      {"emit_to", {{"target", "chat-7"}, {"event", "e!"}}, "invalid event name: e!"},
      {"unlisten", {{"event", "e.x"}, {"eventId", 1}}, "invalid event name: e.x"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = run("main", c.command, c.args);
    EXPECT_EQ(outcome.ok ? "" : outcome.error, c.error) << c.command << " " << c.args.dump();
  }
  EXPECT_FALSE(bus_.has_listener("main", "chat recv"));
}

}  // namespace
}  // namespace velmo
