#include "velmo/builder.hpp"

#include "shell.hpp"

namespace velmo {

Builder& Builder::file_access(FsOptions) {
  file_access_ = true;
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  setup_ = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

std::optional<std::string> Builder::run(Context context) && {
  Shell shell(std::move(context), {file_access_, std::move(setup_), std::move(handler_)});
  if (auto error = shell.start()) return error;
  if (shell.handed_over()) return std::nullopt;
  shell.run();
  return std::nullopt;
}

}  // namespace velmo
