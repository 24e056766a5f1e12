// The user's invite codes: at most five live at a time; used ones stay listed as history.
#include <glib.h>

#include "app.h"
#include "invites.h"
#include "refusal.h"
#include "routes.h"

namespace olva {
namespace {

// ISO-8601 in UTC: a bare number would be read as milliseconds by the page's date parser.
std::string iso_time(int64_t unix_seconds) {
  g_autoptr(GDateTime) time = g_date_time_new_from_unix_utc(unix_seconds);
  g_autofree char* text = g_date_time_format(time, "%Y-%m-%dT%H:%M:%SZ");
  return text;
}

Json invite_of(const Statement& row) {
  Json invite = {{"code", row.text(0)}, {"expiresAt", iso_time(row.integer(1))}};
  if (row.is_null(2)) {
    invite["usedAt"] = nullptr;
  } else {
    invite["usedAt"] = iso_time(row.integer(2));
    invite["usedByName"] = row.text(4);
    invite["usedByUserId"] = row.integer(3);
  }
  return invite;
}

constexpr const char* kSelectInvites =
    "SELECT i.code, i.expires_at, i.used_at, i.used_by, COALESCE(u.display_name, '') FROM invites i "
    "LEFT JOIN users u ON u.id = i.used_by ";

Response list_invites(App& app, Request& request) {
  Json invites = Json::array();
  auto rows = app.db.prepare(std::string(kSelectInvites) +
                             "WHERE i.creator_id = ? AND i.revoked_at IS NULL ORDER BY i.created_at DESC, i.rowid DESC");
  rows.bind(1, request.user_id);
  while (rows.step()) invites.push_back(invite_of(rows));
  return json_reply({{"invites", invites}});
}

Response create(App& app, Request& request) {
  Transaction tx(app.db);
  auto live = app.db.prepare(
      "SELECT COUNT(*) FROM invites WHERE creator_id = ? AND used_at IS NULL AND revoked_at IS NULL AND expires_at > ?");
  live.bind(1, request.user_id).bind(2, app.now()).step();
  if (live.integer(0) >= kMaxActiveInvites) throw Refusal(409, "You already have 5 active invites.");
  std::string code = create_invite(app.db, request.user_id, app.now());
  tx.commit();
  auto row = app.db.prepare(std::string(kSelectInvites) + "WHERE i.code = ?");
  row.bind(1, code).step();
  return json_reply(invite_of(row));
}

Response revoke(App& app, Request& request) {
  auto code = request.query_value("code");
  if (!code || code->empty()) throw Refusal(400, "Name the invite code to revoke.");
  Transaction tx(app.db);
  auto row = app.db.prepare("SELECT used_at FROM invites WHERE code = ? AND creator_id = ? AND revoked_at IS NULL");
  if (!row.bind(1, *code).bind(2, request.user_id).step()) throw Refusal(404, "There is no such invite.");
  if (!row.is_null(0)) throw Refusal(409, "That invite was already used.");
  app.db.prepare("UPDATE invites SET revoked_at = ? WHERE code = ?").bind(1, app.now()).bind(2, *code).run();
  tx.commit();
  return no_content();
}

}  // namespace

void add_invite_routes(Router& router) {
  router.add({"GET", "/invites", Auth::bearer, 0, list_invites});
  router.add({"POST", "/invites", Auth::bearer, 0, create});
  router.add({"DELETE", "/invites", Auth::bearer, 0, revoke});
}

}  // namespace olva
