// Expands config/manifests.json, which lists each service's commands and the rules its
// permissions follow, into the full permission manifests.
#pragma once

#include <map>
#include <string>

#include <nlohmann/json.hpp>
#include <velmo/context.hpp>

namespace olva::gen {

std::map<std::string, velmo::PermissionManifest, std::less<>> expand_manifests(
    const nlohmann::ordered_json& doc);

}  // namespace olva::gen
