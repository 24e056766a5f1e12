// The row form in which the generated source states the grant table, the manifests and the page
// files: plain constant arrays, which compile in a fraction of the time that the same records
// written as constructor calls take. build_* turns them into the context's records at start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include <velmo/context.hpp>

namespace olva::rows {

inline constexpr std::int64_t kNone = -1;

// A run of entries of Tables::strings.
struct Range {
  std::uint32_t first = 0, count = 0;
};
struct Scope {
  Range allow, deny;  // path patterns
};
struct Grant {
  const char* key;
  bool denied;  // else allowed
  Range windows, webviews;
  bool local;
  std::int64_t scope_id;  // kNone for none
};
struct CommandScope {
  std::uint64_t id;
  std::uint32_t scope;  // index into Tables::scopes
};
struct GlobalScope {
  const char* service;
  std::uint32_t scope;
};
struct Manifest {
  const char* name;
  bool has_default;
  Range defaults;
};
struct Permission {
  std::uint32_t manifest;  // index into Tables::manifests
  const char* name;
  Range allow, deny;   // command names
  std::int64_t scope;  // index into Tables::scopes, or kNone
};
struct PermissionSet {
  std::uint32_t manifest;
  const char* name;
  Range members;
};
struct PageFile {
  const char* key;
  const char* brotli;  // the stream's bytes
  std::size_t stored_size, plain_size;
};

struct Tables {
  std::span<const char* const> strings;
  std::span<const Scope> scopes;
  std::span<const Grant> grants;
  std::span<const CommandScope> command_scopes;
  std::span<const GlobalScope> global_scopes;
  bool app_commands_under_grants = false;
  std::span<const Manifest> manifests;
  std::span<const Permission> permissions;
  std::span<const PermissionSet> permission_sets;
};

// The manifests first, then the grants, as the context is specified to be built.
velmo::GrantTable build_grant_table(const Tables& tables);

void add_page_files(velmo::AssetTable& assets, std::span<const PageFile> files);

}  // namespace olva::rows
