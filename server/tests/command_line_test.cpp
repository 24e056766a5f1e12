// The executable as an operator starts it: help, invite codes, and serving on a port it picks.
#include <gtest/gtest.h>

#include <glib/gstdio.h>

#include <regex>

#include "harness.h"

namespace olva::test {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome run_server(const std::vector<std::string>& args) {
  std::vector<const char*> argv{OLVA_SERVER_BIN};
  for (const auto& arg : args) argv.push_back(arg.c_str());
  argv.push_back(nullptr);
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) child = g_subprocess_newv(argv.data(),
      static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE | G_SUBPROCESS_FLAGS_STDERR_PIPE), &error);
  Outcome result;
  g_autofree char* out = nullptr;
  g_autofree char* err = nullptr;
  if (!child || !g_subprocess_communicate_utf8(child, nullptr, nullptr, &out, &err, &error)) return result;
  result.status = g_subprocess_get_if_exited(child) ? g_subprocess_get_exit_status(child) : -1;
  result.out = out ? out : "";
  result.err = err ? err : "";
  return result;
}

TEST(CommandLine, HelpInviteAndBadArguments) {
  Outcome help = run_server({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("olva-server invite [--data DIR]"), std::string::npos);

  TempDir dir;
  Outcome invite = run_server({"invite", "--data", dir.path()});
  EXPECT_EQ(invite.status, 0) << invite.err;
  EXPECT_TRUE(std::regex_match(invite.out, std::regex("[2-9A-Z]{4}-[2-9A-Z]{4}-[2-9A-Z]{4}\n"))) << invite.out;

  for (auto args : std::vector<std::vector<std::string>>{{"--bogus"}, {"--listen", "nowhere"}, {"--listen", "1.2.3.4:99999"}}) {
    Outcome bad = run_server(args);
    EXPECT_EQ(bad.status, 2) << args[0];
    EXPECT_NE(bad.err.find("Usage:"), std::string::npos);
  }
}

TEST(CommandLine, ServesOnAFreePortWithAGeneratedSecretAndRegistersWithAPrintedCode) {
  TempDir dir;
  std::string code = run_server({"invite", "--data", dir.path()}).out;
  code.pop_back();

  const char* argv[] = {OLVA_SERVER_BIN, "--listen", "127.0.0.1:0", "--data", dir.path().c_str(), "--quiet", nullptr};
  g_autoptr(GError) error = nullptr;
  g_autoptr(GSubprocess) child = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
  ASSERT_TRUE(child) << error->message;
  g_autoptr(GDataInputStream) lines = g_data_input_stream_new(g_subprocess_get_stdout_pipe(child));
  g_autofree char* line = g_data_input_stream_read_line_utf8(lines, nullptr, nullptr, &error);
  ASSERT_TRUE(line);
  std::cmatch match;
  ASSERT_TRUE(std::regex_match(line, match, std::regex("listening on (http://127\\.0\\.0\\.1:[0-9]+)"))) << line;
  std::string base = match[1];

  g_autoptr(SoupSession) session = soup_session_new();
  auto post = [&](const std::string& path, const Json& body, int& status) {
    g_autoptr(SoupMessage) msg = soup_message_new("POST", (base + path).c_str());
    std::string text = body.dump();
    g_autoptr(GBytes) bytes = g_bytes_new(text.data(), text.size());
    soup_message_set_request_body_from_bytes(msg, "application/json", bytes);
    g_autoptr(GBytes) reply = soup_session_send_and_read(session, msg, nullptr, nullptr);
    status = static_cast<int>(soup_message_get_status(msg));
    gsize size = 0;
    auto data = reply ? static_cast<const char*>(g_bytes_get_data(reply, &size)) : "";
    return std::string(data, size);
  };
  int status = 0;
  std::string body = post("/auth/register",
                          {{"email", "a@b.c"}, {"password", "pw"}, {"displayName", "A"}, {"inviteCode", code}}, status);
  EXPECT_EQ(status, 200) << body;
  EXPECT_TRUE(Json::parse(body, nullptr, false).contains("token"));

  g_subprocess_send_signal(child, SIGTERM);
  g_subprocess_wait(child, nullptr, nullptr);
  EXPECT_EQ(g_subprocess_get_exit_status(child), 0);

  GStatBuf info;
  ASSERT_EQ(g_stat((dir.path() + "/token-secret").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // Text, so that no random byte at the end can be taken for a line break and dropped.
  g_autofree char* secret = nullptr;
  ASSERT_TRUE(g_file_get_contents((dir.path() + "/token-secret").c_str(), &secret, nullptr, nullptr));
  EXPECT_TRUE(std::regex_match(secret, std::regex("[0-9a-f]{64}\n")));
}

TEST(CommandLine, ASecretFileTooShortIsRefused) {
  TempDir dir;
  std::string secret = dir.path() + "/short";
  g_file_set_contents(secret.c_str(), "tiny\n", -1, nullptr);
  Outcome result = run_server({"--listen", "127.0.0.1:0", "--data", dir.path(), "--secret-file", secret});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("fewer than 32 bytes"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace olva::test
