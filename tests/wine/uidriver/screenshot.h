// Pictures of the test display for a person to look at (never compared pixel by pixel): ImageMagick's
// `import -window root` on the X display the tests run on, written as
// <build folder>/screenshots/<folder>/<name>.png. Windows programs under Wine start the Linux
// program directly. Beside each picture, <name>.rect holds where the foreground window stood on
// it, as ImageMagick's crop geometry (scripts/refresh-docs-pictures.sh cuts the README's pictures
// out with it).
#pragma once

#include <string>

namespace qh::uidriver {

// False (and nothing written) when there is no X display, no build folder or no import.
bool screenshot(const std::string& folder, const std::string& name);

}  // namespace qh::uidriver
