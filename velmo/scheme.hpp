// The "olva" scheme: the embedded page files, and the binary IPC path.
#pragma once

#include <webkit2/webkit2.h>

namespace velmo {

class Shell;

inline constexpr const char* kScheme = "olva";
inline constexpr const char* kBinaryIpcPath = "/__velmo/ipc";

void register_page_scheme(WebKitWebContext* context, Shell& shell);

}  // namespace velmo
