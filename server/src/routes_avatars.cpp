// Avatars: each user's picture (uploaded, a stock one, or the placeholder), the stock set, and
// the user's own changes, each of which raises avatarVersion and tells the watchers.
#include <cstdlib>

#include "app.h"
#include "image_type.h"
#include "refusal.h"
#include "routes.h"
#include "users.h"

namespace olva {
namespace {

constexpr size_t kAvatarLimit = 2 * 1024 * 1024;

// A picture is shown to the user, the user's buddies and the members of a group the user is in.
bool can_see(App& app, int64_t viewer, int64_t user) {
  if (viewer == user || are_buddies(app.db, viewer, user)) return true;
  return app.db.prepare(
      "SELECT 1 FROM group_members a JOIN group_members b ON a.session_id = b.session_id "
      "WHERE a.user_id = ? AND b.user_id = ?").bind(1, viewer).bind(2, user).step();
}

Response user_avatar(App& app, Request& request) {
  char* end = nullptr;
  long long user = std::strtoll(request.params[0].c_str(), &end, 10);
  if (*end != '\0' || user <= 0 || !find_user(app.db, user) || !can_see(app, request.user_id, user))
    throw Refusal(404, "There is no such user.");
  auto uploaded = app.db.prepare("SELECT mime, data FROM avatars WHERE user_id = ?");
  if (uploaded.bind(1, user).step()) {
    std::vector<uint8_t> data = uploaded.blob(1);
    return bytes_reply(uploaded.text(0), std::string(data.begin(), data.end()));
  }
  auto stock = app.db.prepare("SELECT stock_avatar FROM users WHERE id = ?");
  if (stock.bind(1, user).step() && !stock.is_null(0))
    if (const StockAvatar* avatar = app.avatars.find(stock.text(0))) return bytes_reply("image/png", avatar->png);
  return bytes_reply("image/png", app.avatars.placeholder_png());
}

// Commits the change the caller prepared, raises the version and tells everyone who watches.
Response avatar_changed(App& app, int64_t user, Transaction& tx) {
  app.db.prepare("UPDATE users SET avatar_version = avatar_version + 1 WHERE id = ?").bind(1, user).run();
  tx.commit();
  announce_presence(app, user, false);
  return json_reply({{"avatarVersion", find_user(app.db, user)->avatar_version}});
}

Response upload_avatar(App& app, Request& request) {
  if (request.content_type != "image/png" && request.content_type != "image/jpeg")
    throw Refusal(415, "The avatar must be a png or jpeg picture.");
  if (request.body.empty()) throw Refusal(400, "The avatar file is empty.");
  if (sniff_image(request.body) != request.content_type)
    throw Refusal(415, "The file is not the picture its type says.");
  Transaction tx(app.db);
  app.db.prepare("INSERT OR REPLACE INTO avatars (user_id, mime, data) VALUES (?, ?, ?)")
      .bind(1, request.user_id).bind(2, request.content_type)
      .bind_blob(3, std::vector<uint8_t>(request.body.begin(), request.body.end())).run();
  app.db.prepare("UPDATE users SET stock_avatar = NULL WHERE id = ?").bind(1, request.user_id).run();
  return avatar_changed(app, request.user_id, tx);
}

Response choose_stock_avatar(App& app, Request& request) {
  Json body = request.json_object();
  auto id = body.find("id");
  std::string key = id == body.end() ? "" : id->is_string() ? id->get<std::string>() : id->is_number_integer() ? id->dump() : "";
  const StockAvatar* avatar = app.avatars.find(key);
  if (!avatar) throw Refusal(404, "There is no such stock avatar.");
  Transaction tx(app.db);
  app.db.prepare("DELETE FROM avatars WHERE user_id = ?").bind(1, request.user_id).run();
  app.db.prepare("UPDATE users SET stock_avatar = ? WHERE id = ?").bind(1, avatar->id).bind(2, request.user_id).run();
  return avatar_changed(app, request.user_id, tx);
}

Response list_stock(App& app, Request&) {
  Json items = Json::array();
  for (const StockAvatar& avatar : app.avatars.all())
    items.push_back({{"id", avatar.id}, {"name", avatar.name}, {"url", "/avatars/defaults/" + avatar.id + ".png"}});
  return json_reply({{"items", items}});
}

// Stock pictures are the same for everybody; they need no token (one that comes along is fine).
Response stock_image(App& app, Request& request) {
  const std::string& file = request.params[0];
  const std::string suffix = ".png";
  if (file.size() > suffix.size() && file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0)
    if (const StockAvatar* avatar = app.avatars.find(file.substr(0, file.size() - suffix.size())))
      return bytes_reply("image/png", avatar->png);
  throw Refusal(404, "There is no such stock avatar.");
}

}  // namespace

void add_avatar_routes(Router& router) {
  router.add({"GET", "/users/{}/avatar", Auth::bearer, 0, user_avatar});
  router.add({"PUT", "/me/avatar", Auth::bearer, kAvatarLimit, upload_avatar});
  router.add({"PUT", "/me/avatar/default", Auth::bearer, kJsonBodyLimit, choose_stock_avatar});
  router.add({"GET", "/avatars/defaults", Auth::bearer, 0, list_stock});
  router.add({"GET", "/avatars/defaults/{}", Auth::none, 0, stock_image});
}

}  // namespace olva
