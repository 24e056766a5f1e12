// What a window does once its web process has died. Every view shares one web process (related
// views), so all windows come here together.
#pragma once

#include <string_view>

namespace velmo {

enum class Recovery { reload, close };

// A page that died this many times in a row without finishing a load is not loaded again: a page
// that takes its process down while it loads would otherwise restart it forever.
inline constexpr int kMaxUnfinishedReloads = 2;

// `uri` is the view's address when its process died (empty when it has none); `unfinished_reloads`
// counts the reloads made since its page last finished loading.
Recovery recovery_after_crash(std::string_view uri, int unfinished_reloads);

}  // namespace velmo
