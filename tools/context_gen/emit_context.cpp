#include "emit_context.hpp"

#include <string>

#include "cpp_source.hpp"

namespace olva::gen {

namespace {

const char* cpp_bool(bool b) { return b ? "true" : "false"; }

std::string cpp_entries(const std::vector<velmo::PathEntry>& list) {
  std::string out = "{";
  for (std::size_t i = 0; i < list.size(); ++i)
    out += (i ? ", " : "") + ("velmo::PathEntry{" + cpp_string(list[i].path) + "}");
  return out + "}";
}

std::string cpp_scope(const velmo::PathScope& scope) {
  return "velmo::PathScope{" + cpp_entries(scope.allow) + ", " + cpp_entries(scope.deny) + "}";
}

std::string cpp_grant(const velmo::WindowGrant& g) {
  return "velmo::WindowGrant{" + cpp_string_list(g.windows) + ", " + cpp_string_list(g.webviews) + ", " +
         (g.context == velmo::ExecutionContext::Local ? "velmo::ExecutionContext::Local"
                                                      : "velmo::ExecutionContext::Remote") +
         ", " + (g.scope_id ? std::to_string(*g.scope_id) + "u" : std::string("std::nullopt")) + "}";
}

void emit_config(std::ostream& out, const AppFile& app) {
  const auto& c = app.config;
  const auto& id = c.identity;
  out << "static void fill_config(velmo::Context& ctx) {\n"
      << "  auto& identity = ctx.config.identity;\n"
      << "  identity.product_name = " << cpp_string(id.product_name) << ";\n"
      << "  identity.version_text = " << cpp_string(id.version_text) << ";\n"
      << "  identity.version = velmo::SemVer{" << id.version.major << "u, " << id.version.minor << "u, "
      << id.version.patch << "u, " << cpp_string(id.version.pre) << ", " << cpp_string(id.version.build)
      << "};\n"
      << "  identity.identifier = " << cpp_string(id.identifier) << ";\n";
  for (const auto& w : c.windows) {
    out << "  {\n    velmo::WindowConfig w;\n"
        << "    w.label = " << cpp_string(w.label) << ";\n"
        << "    w.url = " << cpp_string(w.url) << ";\n"
        << "    w.title = " << cpp_string(w.title) << ";\n"
        << "    w.width = " << cpp_double(w.width) << ";\n"
        << "    w.height = " << cpp_double(w.height) << ";\n"
        << "    w.min_width = " << cpp_optional_double(w.min_width) << ";\n"
        << "    w.min_height = " << cpp_optional_double(w.min_height) << ";\n"
        << "    w.max_width = " << cpp_optional_double(w.max_width) << ";\n"
        << "    w.max_height = " << cpp_optional_double(w.max_height) << ";\n";
    for (const auto& flag : kWindowFlags)
      out << "    w." << flag.member << " = " << cpp_bool(w.*flag.field) << ";\n";
    out << "    ctx.config.windows.push_back(std::move(w));\n  }\n";
  }
  out << "  ctx.config.security.csp = "
      << (c.security.csp ? cpp_string(*c.security.csp) : std::string("std::nullopt")) << ";\n"
      << "  ctx.config.security.asset_protocol_enabled = " << cpp_bool(c.security.asset_protocol_enabled)
      << ";\n"
      << "  ctx.config.security.inject_global_api = " << cpp_bool(c.security.inject_global_api) << ";\n"
      << "  ctx.config.build.frontend_dist = " << cpp_string(c.build.frontend_dist) << ";\n"
      << "  ctx.config.build.dev_url = " << cpp_string(c.build.dev_url) << ";\n"
      << "  ctx.config.bundle_icons = " << cpp_string_list(c.bundle_icons) << ";\n";
  const auto& p = app.package;
  out << "  ctx.package = velmo::PackageInfo{" << cpp_string(p.name) << ", " << cpp_string(p.version) << ", "
      << cpp_string(p.description) << ", " << cpp_string(p.authors) << ", " << cpp_string(p.crate_name)
      << "};\n"
      << "}\n\n";
}

void emit_assets(std::ostream& out, const PageTable& page) {
  for (std::size_t i = 0; i < page.files.size(); ++i)
    write_byte_array(out, "k_page_file_" + std::to_string(i), page.files[i].brotli);
  out << "\nstatic void fill_assets(velmo::AssetTable& assets) {\n";
  for (std::size_t i = 0; i < page.files.size(); ++i) {
    const auto& f = page.files[i];
    const auto array = "k_page_file_" + std::to_string(i);
    out << "  assets.files.emplace(" << cpp_string(f.key) << ", velmo::Asset{std::span<const std::uint8_t>("
        << array << ", sizeof " << array << "), " << f.plain_size << "u});\n";
  }
  for (const auto& h : page.script_hashes)
    out << "  assets.script_hashes.push_back(velmo::CspHash{" << cpp_string(h.kind) << ", "
        << cpp_string(h.source) << "});\n";
  out << "}\n\n";
}

void emit_grants(std::ostream& out, const velmo::GrantTable& g) {
  out << "static void fill_grants(velmo::GrantTable& grants) {\n";
  auto commands = [&](const char* member, const auto& map) {
    for (const auto& [key, list] : map) {
      out << "  grants." << member << ".emplace(" << cpp_string(key) << ", std::vector<velmo::WindowGrant>{";
      for (std::size_t i = 0; i < list.size(); ++i) out << (i ? ", " : "") << cpp_grant(list[i]);
      out << "});\n";
    }
  };
  commands("allowed", g.allowed);
  commands("denied", g.denied);
  for (const auto& [id, scope] : g.command_scopes)
    out << "  grants.command_scopes.emplace(" << id << "u, " << cpp_scope(scope) << ");\n";
  for (const auto& [service, scope] : g.global_scope)
    out << "  grants.global_scope.emplace(" << cpp_string(service) << ", " << cpp_scope(scope) << ");\n";
  out << "  grants.app_commands_under_grants = " << cpp_bool(g.app_commands_under_grants) << ";\n}\n\n";
}

// One function per manifest keeps each function small enough to compile quickly.
void emit_manifests(std::ostream& out, const velmo::GrantTable& g) {
  std::size_t n = 0;
  for (const auto& [name, m] : g.manifests) {
    out << "static void add_manifest_" << n++ << "(velmo::GrantTable& grants) {\n"
        << "  velmo::PermissionManifest m;\n"
        << "  m.name = " << cpp_string(m.name) << ";\n";
    if (m.default_set)
      out << "  m.default_set = std::vector<std::string>" << cpp_string_list(*m.default_set) << ";\n";
    for (const auto& [pname, p] : m.permissions)
      out << "  m.permissions.emplace(" << cpp_string(pname) << ", velmo::Permission{"
          << cpp_string_list(p.commands_allow) << ", " << cpp_string_list(p.commands_deny) << ", "
          << (p.scope ? cpp_scope(*p.scope) : std::string("std::nullopt")) << "});\n";
    for (const auto& [sname, members] : m.permission_sets)
      out << "  m.permission_sets.emplace(" << cpp_string(sname) << ", std::vector<std::string>"
          << cpp_string_list(members) << ");\n";
    out << "  grants.manifests.emplace(m.name, std::move(m));\n}\n\n";
  }
  out << "static void fill_manifests(velmo::GrantTable& grants) {\n";
  for (std::size_t i = 0; i < n; ++i) out << "  add_manifest_" << i << "(grants);\n";
  out << "}\n\n";
}

}  // namespace

void emit_context(std::ostream& out, const ContextInputs& in) {
  out << "// Generated by olva-context-gen from config/, icons/ and the built page. Do not edit.\n"
      << "#include <olva/generated_context.hpp>\n\n"
      << "#include <cstdint>\n#include <optional>\n#include <span>\n#include <string>\n#include <utility>\n"
      << "#include <vector>\n\n"
      << "namespace {\n\n";
  emit_config(out, in.app);
  emit_assets(out, in.page);
  write_byte_array(out, "k_window_icon", in.window_icon.rgba);
  out << "\n";
  emit_manifests(out, in.grants);
  emit_grants(out, in.grants);
  out << "}  // namespace\n\n"
      << "namespace olva {\n\n"
      << "velmo::Context create_generated_context() {\n"
      << "  velmo::Context ctx;\n"
      << "  fill_config(ctx);\n"
      << "  fill_assets(ctx.assets);\n"
      << "  fill_manifests(ctx.grants);\n"
      << "  fill_grants(ctx.grants);\n"
      << "  ctx.default_window_icon = velmo::Icon{std::span<const std::uint8_t>(k_window_icon, sizeof "
         "k_window_icon), "
      << in.window_icon.width << ", " << in.window_icon.height << "};\n"
      << "  return ctx;\n"
      << "}\n\n"
      << "}  // namespace olva\n";
}

}  // namespace olva::gen
