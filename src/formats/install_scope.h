// Who a setup installs for, and whether its program is a 64-bit one: the "Scope=" and "Arch="
// lines of both the project file and setup.ini.
//
//   Scope=machine | user | ask     absent: machine (every user, as setups always did)
//   Arch=x64                       absent: a 32-bit program
//
// Both lines are written only when they differ from the absent value, so the files of every
// other setup stay as they were, and an installer that does not know them reads such a file
// exactly as before.
#pragma once

#include <optional>
#include <vector>

#include "base/text.h"

namespace qh::formats {

enum class InstallScope { Machine, User, Ask };

// "machine", "user" or "ask".
text formatScope(InstallScope scope);
// Any letter case; nothing for another word.
std::optional<InstallScope> parseScope(text_view value);

// "x64" for a 64-bit program.
inline constexpr char16_t kArch64[] = u"x64";
// True for "x64" in any letter case.
bool parseArch64(text_view value);

// The lines a file holds for these settings (none, one or two), in the order they are written.
std::vector<text> scopeLines(InstallScope scope, bool x64);

}  // namespace qh::formats
