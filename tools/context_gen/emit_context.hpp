// Writes the C++ source of olva::create_generated_context from the records read at build time.
#pragma once

#include <ostream>

#include "config_files.hpp"
#include "icon_rgba.hpp"
#include "page_table.hpp"

namespace olva::gen {

struct ContextInputs {
  AppFile app;
  velmo::GrantTable grants;  // manifests included
  PageTable page;
  RgbaImage window_icon;
};

void emit_context(std::ostream& out, const ContextInputs& in);

}  // namespace olva::gen
