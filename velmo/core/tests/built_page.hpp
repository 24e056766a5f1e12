// What the build embedded: the real built-in context and the generator's record of the page build.
#pragma once

#include <fstream>
#include <string>

#include <nlohmann/json.hpp>
#include <olva/generated_context.hpp>

namespace velmo::testing {

inline const velmo::Context& built_context() {
  static const velmo::Context context = olva::create_generated_context();
  return context;
}

// {"buildManifest": <dist/.vite/manifest.json>, "files": {key: {"plainSize", "storedSize"}}, "scriptHashes"}
inline const nlohmann::json& page_snapshot() {
  static const nlohmann::json snapshot = nlohmann::json::parse(std::ifstream(OLVA_PAGE_SNAPSHOT));
  return snapshot;
}

// The key of a file the build manifest lists under its source name, e.g. "assets/new_msg.wav".
inline std::string built_key(const std::string& source) {
  return "/" + page_snapshot().at("buildManifest").at(source).at("file").get<std::string>();
}

inline std::string main_script_key() {
  for (const auto& [source, chunk] : page_snapshot().at("buildManifest").items())
    if (chunk.value("isEntry", false)) return "/" + chunk.at("file").get<std::string>();
  return {};
}

}  // namespace velmo::testing
