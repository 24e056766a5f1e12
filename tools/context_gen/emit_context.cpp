#include "emit_context.hpp"

#include <string>

#include "cpp_source.hpp"

namespace olva::gen {

namespace {

const char* cpp_bool(bool b) { return b ? "true" : "false"; }

// The string pool of the row tables: each list becomes a range of it.
class StringPool {
 public:
  std::string add(const std::vector<std::string>& list) {
    const std::size_t first = items_.size();
    items_.insert(items_.end(), list.begin(), list.end());
    return "{" + std::to_string(first) + "u, " + std::to_string(list.size()) + "u}";
  }
  std::string add(const std::vector<velmo::PathEntry>& list) {
    std::vector<std::string> paths;
    for (const auto& e : list) paths.push_back(e.path);
    return add(paths);
  }
  void write(std::ostream& out) const {
    out << "static const char* const k_strings[] = {";
    for (std::size_t i = 0; i < items_.size(); ++i)
      out << (i % 4 ? " " : "\n    ") << cpp_string(items_[i]) << ",";
    if (items_.empty()) out << "nullptr";  // no empty arrays in C++
    out << "\n};\n";
  }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<std::string> items_;
};

// Scopes are written once each and referred to by index.
class ScopeRows {
 public:
  explicit ScopeRows(StringPool& pool) : pool_(pool) {}
  std::size_t add(const velmo::PathScope& scope) {
    rows_.push_back("{" + pool_.add(scope.allow) + ", " + pool_.add(scope.deny) + "}");
    return rows_.size() - 1;
  }
  const std::vector<std::string>& rows() const { return rows_; }

 private:
  StringPool& pool_;
  std::vector<std::string> rows_;
};

// "static const olva::rows::<type> <name>[] = {...};" and the span that points at it.
std::string write_rows(std::ostream& out, const char* type, const char* name,
                       const std::vector<std::string>& rows) {
  if (rows.empty()) return "{}";
  out << "static const olva::rows::" << type << " " << name << "[] = {\n";
  for (const auto& row : rows) out << "    " << row << ",\n";
  out << "};\n";
  return name;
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
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < page.files.size(); ++i) {
    const auto& f = page.files[i];
    const auto name = "k_page_file_" + std::to_string(i);
    write_byte_literal(out, name, f.brotli);
    rows.push_back("{" + cpp_string(f.key) + ", " + name + ", sizeof " + name + " - 1, " +
                   std::to_string(f.plain_size) + "u}");
  }
  const auto files = write_rows(out, "PageFile", "k_page_files", rows);
  out << "\nstatic void fill_assets(velmo::AssetTable& assets) {\n"
      << "  olva::rows::add_page_files(assets, std::span<const olva::rows::PageFile>(" << files << "));\n";
  for (const auto& h : page.script_hashes)
    out << "  assets.script_hashes.push_back(velmo::CspHash{" << cpp_string(h.kind) << ", "
        << cpp_string(h.source) << "});\n";
  out << "}\n\n";
}

void emit_grant_tables(std::ostream& out, const velmo::GrantTable& g) {
  StringPool pool;
  ScopeRows scopes(pool);
  std::vector<std::string> manifests, permissions, sets, grants, command_scopes, global_scopes;

  std::size_t index = 0;
  for (const auto& [name, m] : g.manifests) {
    manifests.push_back("{" + cpp_string(name) + ", " + cpp_bool(m.default_set.has_value()) + ", " +
                        pool.add(m.default_set.value_or(std::vector<std::string>{})) + "}");
    for (const auto& [pname, p] : m.permissions)
      permissions.push_back(
          "{" + std::to_string(index) + "u, " + cpp_string(pname) + ", " + pool.add(p.commands_allow) + ", " +
          pool.add(p.commands_deny) + ", " +
          (p.scope ? std::to_string(scopes.add(*p.scope)) : std::string("olva::rows::kNone")) + "}");
    for (const auto& [sname, members] : m.permission_sets)
      sets.push_back("{" + std::to_string(index) + "u, " + cpp_string(sname) + ", " + pool.add(members) +
                     "}");
    ++index;
  }
  auto commands = [&](bool denied, const auto& map) {
    for (const auto& [key, list] : map)
      for (const auto& w : list)
        grants.push_back("{" + cpp_string(key) + ", " + cpp_bool(denied) + ", " + pool.add(w.windows) + ", " +
                         pool.add(w.webviews) + ", " + cpp_bool(w.context == velmo::ExecutionContext::Local) +
                         ", " +
                         (w.scope_id ? std::to_string(*w.scope_id) : std::string("olva::rows::kNone")) + "}");
  };
  commands(false, g.allowed);
  commands(true, g.denied);
  for (const auto& [id, scope] : g.command_scopes)
    command_scopes.push_back("{" + std::to_string(id) + "u, " + std::to_string(scopes.add(scope)) + "u}");
  for (const auto& [service, scope] : g.global_scope)
    global_scopes.push_back("{" + cpp_string(service) + ", " + std::to_string(scopes.add(scope)) + "u}");

  pool.write(out);
  const std::string spans[] = {
      write_rows(out, "Scope", "k_scopes", scopes.rows()),
      write_rows(out, "Grant", "k_grants", grants),
      write_rows(out, "CommandScope", "k_command_scopes", command_scopes),
      write_rows(out, "GlobalScope", "k_global_scopes", global_scopes),
      write_rows(out, "Manifest", "k_manifests", manifests),
      write_rows(out, "Permission", "k_permissions", permissions),
      write_rows(out, "PermissionSet", "k_permission_sets", sets),
  };
  out << "\nstatic velmo::GrantTable grant_table() {\n"
      << "  olva::rows::Tables t;\n"
      << "  t.strings = " << (pool.empty() ? "{}" : "k_strings") << ";\n"
      << "  t.scopes = " << spans[0] << ";\n"
      << "  t.grants = " << spans[1] << ";\n"
      << "  t.command_scopes = " << spans[2] << ";\n"
      << "  t.global_scopes = " << spans[3] << ";\n"
      << "  t.app_commands_under_grants = " << cpp_bool(g.app_commands_under_grants) << ";\n"
      << "  t.manifests = " << spans[4] << ";\n"
      << "  t.permissions = " << spans[5] << ";\n"
      << "  t.permission_sets = " << spans[6] << ";\n"
      << "  return olva::rows::build_grant_table(t);\n"
      << "}\n\n";
}

}  // namespace

void emit_context(std::ostream& out, const ContextInputs& in) {
  out << "// Generated by olva-context-gen from config/, icons/ and the built page. Do not edit.\n"
      << "#include <olva/generated_context.hpp>\n\n"
      << "#include <cstdint>\n#include <optional>\n#include <span>\n#include <string>\n#include <utility>\n"
      << "#include <vector>\n\n"
      << "#include \"context_rows.hpp\"\n\n"
      << "namespace {\n\n";
  emit_config(out, in.app);
  emit_assets(out, in.page);
  write_byte_literal(out, "k_window_icon", in.window_icon.rgba);
  out << "\n";
  emit_grant_tables(out, in.grants);
  out << "}  // namespace\n\n"
      << "namespace olva {\n\n"
      << "velmo::Context create_generated_context() {\n"
      << "  velmo::Context ctx;\n"
      << "  fill_config(ctx);\n"
      << "  fill_assets(ctx.assets);\n"
      << "  ctx.grants = grant_table();\n"
      << "  ctx.default_window_icon = velmo::Icon{\n"
      << "      std::span(reinterpret_cast<const std::uint8_t*>(k_window_icon), sizeof k_window_icon - 1), "
      << in.window_icon.width << ", " << in.window_icon.height << "};\n"
      << "  return ctx;\n"
      << "}\n\n"
      << "}  // namespace olva\n";
}

}  // namespace olva::gen
