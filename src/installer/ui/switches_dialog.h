// The box that shows setup.exe's switches (/?), or why a command line was refused followed by
// the switches: a message line, then the switches and exit codes in two columns that line up.
#pragma once

#include <windows.h>

#include "base/text.h"

namespace qh::installer::ui {

// Modal, without an owner. `error` empty: the switches as asked for (an information icon);
// otherwise the error first (an error icon).
void showSwitches(HINSTANCE instance, const text& error);

}  // namespace qh::installer::ui
