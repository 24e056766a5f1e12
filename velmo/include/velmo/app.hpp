// The running application as the setup hook sees it.
#pragma once

#include <string>
#include <vector>

namespace velmo {

class Shell;

class App {
 public:
  explicit App(Shell& shell) : shell_(shell) {}

  // Labels of the open windows, in the order they were created.
  std::vector<std::string> window_labels() const;
  // Ends the event loop; `Builder::run` then returns.
  void exit();

 private:
  Shell& shell_;
};

}  // namespace velmo
