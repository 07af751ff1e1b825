// Pictures of the test display for a person to look at (never compared pixel by pixel): ImageMagick's
// `import -window root` on the X display the tests run on, written as
// <build folder>/screenshots/<folder>/<name>.png. Windows programs under Wine start the Linux
// program directly.
#pragma once

#include <string>

namespace qh::uidriver {

// False (and nothing written) when there is no X display, no build folder or no import.
bool screenshot(const std::string& folder, const std::string& name);

}  // namespace qh::uidriver
