#include "context_rows.hpp"

#include <string>
#include <vector>

namespace olva::rows {

namespace {

std::vector<std::string> strings(const Tables& t, Range r) {
  return {t.strings.begin() + r.first, t.strings.begin() + r.first + r.count};
}

std::vector<velmo::PathEntry> entries(const Tables& t, Range r) {
  std::vector<velmo::PathEntry> out;
  for (const auto& path : strings(t, r)) out.push_back({path});
  return out;
}

velmo::PathScope scope(const Tables& t, std::size_t index) {
  const Scope& s = t.scopes[index];
  return {entries(t, s.allow), entries(t, s.deny)};
}

}  // namespace

velmo::GrantTable build_grant_table(const Tables& t) {
  velmo::GrantTable table;
  std::vector<velmo::PermissionManifest> manifests;
  for (const Manifest& m : t.manifests) {
    velmo::PermissionManifest& manifest = manifests.emplace_back();
    manifest.name = m.name;
    if (m.has_default) manifest.default_set = strings(t, m.defaults);
  }
  for (const Permission& p : t.permissions)
    manifests[p.manifest].permissions.emplace(
        p.name, velmo::Permission{strings(t, p.allow), strings(t, p.deny),
                                  p.scope == kNone ? std::nullopt : std::optional(scope(t, p.scope))});
  for (const PermissionSet& s : t.permission_sets)
    manifests[s.manifest].permission_sets.emplace(s.name, strings(t, s.members));
  for (auto& m : manifests) table.manifests.emplace(m.name, std::move(m));

  for (const Grant& g : t.grants) {
    auto& into = g.denied ? table.denied : table.allowed;
    into[g.key].push_back(velmo::WindowGrant{
        strings(t, g.windows), strings(t, g.webviews),
        g.local ? velmo::ExecutionContext::Local : velmo::ExecutionContext::Remote,
        g.scope_id == kNone ? std::nullopt : std::optional(static_cast<std::uint64_t>(g.scope_id))});
  }
  for (const CommandScope& c : t.command_scopes) table.command_scopes.emplace(c.id, scope(t, c.scope));
  for (const GlobalScope& g : t.global_scopes) table.global_scope.emplace(g.service, scope(t, g.scope));
  table.app_commands_under_grants = t.app_commands_under_grants;
  return table;
}

void add_page_files(velmo::AssetTable& assets, std::span<const PageFile> files) {
  for (const PageFile& f : files)
    assets.files.emplace(
        f.key, velmo::Asset{std::span(reinterpret_cast<const std::uint8_t*>(f.brotli), f.stored_size),
                            f.plain_size});
}

}  // namespace olva::rows
