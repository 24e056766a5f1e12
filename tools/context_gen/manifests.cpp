#include "manifests.hpp"

#include <algorithm>
#include <stdexcept>

namespace olva::gen {
using nlohmann::ordered_json;

namespace {

std::string dashed(std::string name) {
  std::replace(name.begin(), name.end(), '_', '-');
  return name;
}

std::string upper(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::vector<velmo::PathEntry> entries(const ordered_json& list) {
  std::vector<velmo::PathEntry> out;
  for (const auto& p : list) out.push_back({p.get<std::string>()});
  return out;
}

void add(velmo::PermissionManifest& m, const std::string& name, velmo::Permission p) {
  if (!m.permissions.emplace(name, std::move(p)).second)
    throw std::runtime_error("permission " + name + " twice in " + m.name);
}

// The "fs" extras: named permissions, one scope permission per base directory and form, and the
// permission sets built from templates.
void expand_file_access(velmo::PermissionManifest& m, const ordered_json& spec) {
  for (const auto& [name, p] : spec.at("extraPermissions").items()) {
    velmo::Permission permission;
    if (p.contains("commands")) permission.commands_allow = p.at("commands").get<std::vector<std::string>>();
    if (p.contains("allow") || p.contains("deny")) {
      velmo::PathScope scope;
      if (p.contains("allow")) scope.allow = entries(p.at("allow"));
      if (p.contains("deny")) scope.deny = entries(p.at("deny"));
      permission.scope = std::move(scope);
    }
    add(m, name, std::move(permission));
  }
  add(m, "scope", velmo::Permission{{}, {}, velmo::PathScope{}});
  for (const auto& dir : spec.at("scopeDirectories")) {
    const auto name = dir.get<std::string>();
    const auto variable = "$" + upper(name);
    for (const auto& [suffix, patterns] : spec.at("scopeForms").items()) {
      velmo::PathScope scope;
      for (const auto& pattern : patterns)
        scope.allow.push_back({replace_all(pattern.get<std::string>(), "{dir}", variable)});
      add(m, "scope-" + name + suffix, velmo::Permission{{}, {}, std::move(scope)});
    }
    for (const auto& [form, members] : spec.at("setForms").items()) {
      std::vector<std::string> set;
      for (const auto& member : members)
        set.push_back(replace_all(member.get<std::string>(), "{name}", name));
      m.permission_sets.emplace("allow-" + name + "-" + form, std::move(set));
    }
  }
  for (const auto& [name, members] : spec.at("sets").items())
    m.permission_sets.emplace(name, members.get<std::vector<std::string>>());
}

// Every name a set or default refers to must exist, unless it names another manifest's default.
void check_references(const velmo::PermissionManifest& m) {
  auto known = [&](const std::string& name) {
    return m.permissions.contains(name) || m.permission_sets.contains(name) || name.ends_with(":default");
  };
  for (const auto& [set, members] : m.permission_sets)
    for (const auto& member : members)
      if (!known(member)) throw std::runtime_error(m.name + ": set " + set + " names unknown " + member);
  if (m.default_set)
    for (const auto& member : *m.default_set)
      if (!known(member)) throw std::runtime_error(m.name + ": default names unknown " + member);
}

}  // namespace

std::map<std::string, velmo::PermissionManifest, std::less<>> expand_manifests(const ordered_json& doc) {
  std::map<std::string, velmo::PermissionManifest, std::less<>> out;
  for (const auto& [name, spec] : doc.items()) {
    velmo::PermissionManifest m;
    m.name = name;
    if (spec.contains("default")) m.default_set = spec.at("default").get<std::vector<std::string>>();
    for (const auto& command : spec.at("commands")) {
      const auto c = command.get<std::string>();
      add(m, "allow-" + dashed(c), velmo::Permission{{c}, {}, std::nullopt});
      add(m, "deny-" + dashed(c), velmo::Permission{{}, {c}, std::nullopt});
    }
    if (spec.contains("extraPermissions")) expand_file_access(m, spec);
    check_references(m);
    out.emplace(name, std::move(m));
  }
  return out;
}

}  // namespace olva::gen
