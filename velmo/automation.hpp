// Being driven by WebKitWebDriver: compiled in only for the automation build (VELMO_AUTOMATION).
#pragma once

namespace velmo {

class Shell;

// Whether the program was started with --automation. The release build reads no argument: false.
bool automation_requested();
// Allows automation on the shell's web context and answers the driver's session.
void enable_automation(Shell& shell);

}  // namespace velmo
