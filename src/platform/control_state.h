// The state of a button, check box, radio button or menu entry as a window model keeps it. Both
// programs' views copy it into their controls after each handler; nothing here draws.
#pragma once

#include "base/text.h"

namespace qh {

struct ControlState {
  text caption{};
  bool enabled = true;
  bool visible = true;
  bool checked = false;
};

}  // namespace qh
