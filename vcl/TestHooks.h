// Switches that let tests reach failures the desktop never produces on its
// own. Nothing in the product sets them.
#pragma once

#include <string>

namespace vcl::testing {

// Arming a timer fails as when the system has no timer left.
void SetTimersFail(bool fail);

// The executable's path as if the program lay there (empty: the real one).
void SetExecutablePath(const std::string& path);

// The screen's density in logical pixels per inch (0: the screen's own).
void SetScreenDensity(int dpi);

}  // namespace vcl::testing
