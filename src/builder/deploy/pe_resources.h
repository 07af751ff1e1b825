// The resources of a Windows program image, read and written back over its bytes. The package's
// icon and version are written into the self-extractor module this way on every system, so no
// resource compiler is needed on the build machine.
//
// Only a module whose resource section can grow safely is rewritten: the resources must be the
// last section, or be followed only by the base relocations (which do not refer to their own
// place and are moved behind the new resources). Anything else is refused with a reason and the
// bytes are left untouched.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "base/result.h"

namespace qh::builder::deploy {

// A resource type or name: a number, or a text when `name` is not empty.
struct ResourceKey {
  uint16_t id = 0;
  text name;
  bool operator==(const ResourceKey& o) const { return id == o.id && name == o.name; }
};

struct Resource {
  ResourceKey type, name;
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::vector<uint8_t> data;
};

inline constexpr uint16_t kRtIcon = 3;
inline constexpr uint16_t kRtGroupIcon = 14;
inline constexpr uint16_t kRtVersion = 16;
inline constexpr uint16_t kRtManifest = 24;

// The module's resources in the order of its resource tree; an error when the module is no
// program image or its resource tree is damaged.
Result<std::vector<Resource>> readResources(const std::vector<uint8_t>& module);

struct RewriteOptions {
  // The image's TimeDateStamp is lowered to this (seconds since 1970) when it is later.
  std::optional<uint32_t> clampTimestamp;
};

// Replaces the module's resources by `resources` (written in a fixed order: types, names and
// languages ascending, texts before numbers), moves the relocations behind them, updates the
// headers and zeroes the checksum. An error, and `module` unchanged, when the module's layout
// does not allow it.
Result<> rewriteResources(std::vector<uint8_t>& module, const std::vector<Resource>& resources,
                          const RewriteOptions& options);

}  // namespace qh::builder::deploy
