// The signed-in user's own record.
#include "app.h"
#include "notify.h"
#include "refusal.h"
#include "routes.h"
#include "users.h"

namespace olva {
namespace {

Response get_me(App& app, Request& request) {
  auto user = find_user(app.db, request.user_id);
  return json_reply({{"userId", user->id}, {"displayName", user->display_name}, {"imId", user->im_id}});
}

Response update_me(App& app, Request& request) {
  std::string name = valid_display_name(require_string(request.json_object(), "displayName"));
  Transaction tx(app.db);
  app.db.prepare("UPDATE users SET display_name = ? WHERE id = ?").bind(1, name).bind(2, request.user_id).run();
  tx.commit();
  // Buddies reload names only with their lists, which this frame asks them to do.
  notify_lists_changed(app, buddies_of(app.db, request.user_id));
  return no_content();
}

}  // namespace

void add_profile_routes(Router& router) {
  router.add({"GET", "/me", Auth::bearer, 0, get_me});
  router.add({"PUT", "/me", Auth::bearer, kJsonBodyLimit, update_me});
}

}  // namespace olva
