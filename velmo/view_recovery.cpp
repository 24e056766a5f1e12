#include "view_recovery.hpp"

#include "window.hpp"

namespace velmo {

Recovery recovery_after_crash(std::string_view uri, int unfinished_reloads) {
  // Only the page's own documents can come back: a view never shows anything else.
  if (!is_local_uri(uri)) return Recovery::close;
  return unfinished_reloads < kMaxUnfinishedReloads ? Recovery::reload : Recovery::close;
}

}  // namespace velmo
