// The IPC entry: which calls reach the application, which the grants refuse, which reach a service.
#include "dispatcher.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace velmo {
namespace {

WindowGrant grant(std::vector<std::string> windows, std::optional<std::uint64_t> scope = std::nullopt) {
  return WindowGrant{std::move(windows), {}, ExecutionContext::Local, scope};
}

GrantTable fixture_grants() {
  GrantTable table;
  const WindowGrant main = grant({"main"});
  const WindowGrant others = grant({"chat-*", "group-*"});
  table.allowed["plugin:event|emit"] = {others, main};
  table.allowed["plugin:fs|read_text_file"] = {grant({"main"}, 2)};
  table.allowed["plugin:fs|no_such_command"] = {main};
  table.command_scopes[2] = PathScope{{{"$APPDATA/**"}}, {}};
  return table;
}

ServiceRegistry fixture_registry() {
  ServiceRegistry registry;
  registry.add("event", {{"emit", [](const CommandCall&) { return Outcome::success("emitted"); }}});
  registry.add("fs", {{"read_text_file", [](const CommandCall& call) {
                         return Outcome::success(Json{{"scopes", call.scopes.size()},
                                                      {"allow", call.scopes.at(0)->allow.at(0).path}});
                       }}});
  return registry;
}

// Takes "echo" (answering with its arguments), leaves every other name.
bool echo_handler(Invocation& invocation) {
  if (invocation.command() != "echo") return false;
  invocation.resolve(invocation.args());
  return true;
}

Outcome call(const Dispatcher& dispatcher, const Caller& caller, const std::string& key,
             Json args = Json::object(), const std::vector<std::uint8_t>* body = nullptr) {
  std::optional<Outcome> answer;
  int answers = 0;
  dispatcher.dispatch(caller, key, std::move(args), body, [&](Outcome o) {
    answer = std::move(o);
    ++answers;
  });
  EXPECT_EQ(answers, 1) << key;
  return answer.value_or(Outcome::failure("no answer"));
}

struct Case {
  std::string key, label;
  bool local;
  bool ok;
  std::string text;  // the error, or the value dumped
};

TEST(Dispatcher, DecidesEachCallByItsKeyAndTheCallingView) {
  const GrantTable grants = fixture_grants();
  const ServiceRegistry registry = fixture_registry();
  const Dispatcher dispatcher(grants, registry, echo_handler);
  const std::vector<Case> cases{
      // Application commands are under no grant: any window, any origin.
      {"echo", "main", true, true, R"({"n":1})"},
      {"echo", "unknown-window", false, true, R"({"n":1})"},
      {"Echo", "main", true, false, "Command Echo not found"},
      {"echo ", "main", true, false, "Command echo  not found"},
      // Service commands: the labels and locality of the view decide.
      {"plugin:event|emit", "main", true, true, R"("emitted")"},
      {"plugin:event|emit", "chat-7", true, true, R"("emitted")"},
      {"plugin:event|emit", "chat", true, false, "Command plugin:event|emit not allowed by ACL"},
      {"plugin:event|emit", "main", false, false, "Command plugin:event|emit not allowed by ACL"},
      {"plugin:fs|read_text_file", "chat-7", true, false,
       "Command plugin:fs|read_text_file not allowed by ACL"},
      {"plugin:fs|read_text_file", "main", true, true, R"({"scopes":1,"allow":"$APPDATA/**"})"},
      // Granted but not served by any registered service.
      {"plugin:fs|no_such_command", "main", true, false, "Command plugin:fs|no_such_command not found"},
      {"plugin:menu|new", "main", true, false, "Command plugin:menu|new not allowed by ACL"},
      {"plugin:", "main", true, false, "Command plugin: not allowed by ACL"},
  };
  for (const Case& c : cases) {
    const Outcome outcome = call(dispatcher, Caller{c.label, c.label, c.local}, c.key, Json{{"n", 1}});
    EXPECT_EQ(outcome.ok, c.ok) << c.key << " from " << c.label;
    EXPECT_EQ(outcome.ok ? outcome.value.dump() : outcome.error, c.text) << c.key << " from " << c.label;
  }
}

TEST(Dispatcher, ApplicationCommandsMayAnswerLaterAndAreAnsweredOnce) {
  const GrantTable grants;
  const ServiceRegistry registry;
  std::optional<Invocation> kept;
  const Dispatcher dispatcher(grants, registry, [&](Invocation& invocation) {
    const std::string name = invocation.command();
    if (name == "later") kept.emplace(std::move(invocation));
    return name == "later" || name == "dropped";
  });
  std::vector<Outcome> answers;
  const auto sink = [&](Outcome o) { answers.push_back(std::move(o)); };

  dispatcher.dispatch(Caller{"main", "main", true}, "later", Json::object(), nullptr, sink);
  EXPECT_TRUE(answers.empty());
  kept->resolve("done");
  kept->reject("too late");
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(answers[0].value, "done");

  // Taken but never answered: the page still hears back.
  dispatcher.dispatch(Caller{"main", "main", true}, "dropped", Json::object(), nullptr, sink);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[1].error, "command dropped was dropped without an answer");
}

TEST(Dispatcher, TheBinaryBodyReachesAnApplicationCommandAsData) {
  const GrantTable grants;
  const ServiceRegistry registry;
  const Dispatcher dispatcher(grants, registry, echo_handler);
  const std::vector<std::uint8_t> body{0, 7, 255};
  const Outcome outcome = call(dispatcher, Caller{"main", "main", true}, "echo", Json{{"name", "x"}}, &body);
  EXPECT_EQ(outcome.value.dump(), R"({"name":"x","data":[0,7,255]})");
}

TEST(Dispatcher, AFailingServiceCommandRejectsInsteadOfThrowing) {
  GrantTable grants;
  grants.allowed["plugin:event|emit"] = {grant({"main"})};
  ServiceRegistry registry;
  registry.add("event", {{"emit", [](const CommandCall& call) {
                            return Outcome::success(call.args.at("missing"));  // throws
                          }}});
  const Dispatcher dispatcher(grants, registry, nullptr);
  const Outcome outcome = call(dispatcher, Caller{"main", "main", true}, "plugin:event|emit");
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(outcome.error.empty());
  // Without a handler no application command is taken.
  EXPECT_EQ(call(dispatcher, Caller{"main", "main", true}, "open_url").error, "Command open_url not found");
}

}  // namespace
}  // namespace velmo
