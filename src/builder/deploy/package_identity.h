// The package's identity as Windows shows it: the product's icon as the main icon, in every size
// the .ico file holds, and a version resource with the product's name, version and publisher.
// Written into a copy of the self-extractor module before it is joined with the archive, so the
// signature made afterwards covers it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "builder/deploy/pe_resources.h"
#include "platform/os.h"
#include "base/result.h"
#include "base/text.h"

namespace qh::builder::deploy {

struct PackageIdentity {
  text progName, company, version, copyright;
  std::vector<uint8_t> icon;  // the .ico file's bytes; empty: the module keeps its own
  std::optional<int64_t> sourceDateEpoch;
};

// The version as the fixed file info holds it: dotted numbers (up to four, each up to 65535)
// padded with zeros; anything else gives 0.0.0.0 and `numeric` false.
struct VersionNumbers {
  std::array<uint16_t, 4> parts{};
  bool numeric = false;
  text display;  // for the string fields: numbers padded to four parts, other text as it is
};
VersionNumbers versionNumbers(const text& version);

// One image of an .ico file, as its directory describes it.
struct IconImage {
  uint8_t width = 0, height = 0, colors = 0;  // 0 stands for 256 pixels
  uint16_t planes = 0, bitCount = 0;
  std::vector<uint8_t> data;  // a bitmap without its file header, or a PNG
};

// The images of an .ico file; an error when it is no icon file or is damaged.
Result<std::vector<IconImage>> readIconFile(const std::vector<uint8_t>& ico);

// The VS_VERSIONINFO block of the version resource.
std::vector<uint8_t> versionInfo(const PackageIdentity& identity);

// What was written, for the console builder to print.
struct IdentityReport {
  std::vector<std::pair<int, int>> iconSizes;       // width, height of each icon image
  std::vector<std::pair<text, text>> strings;       // version strings, in the resource's order
  std::array<uint16_t, 4> fixedVersion{};
};

// Replaces the module's icons and version resource by those of `identity`, keeping its other
// resources (the manifest), and says what it wrote. An error, and `module` unchanged, when the
// icon file or the module cannot be used.
Result<IdentityReport> writeIdentity(std::vector<uint8_t>& module, const PackageIdentity& identity);

// The same over files: reads the module and the icon (`identity.icon` is taken from `iconFile`
// when it is set) and writes the result to `target`, reporting what it wrote. On an error
// `target` is not written.
Result<IdentityReport> writeIdentityModule(Os& os, const text& module, const text& iconFile, const text& target,
                                           PackageIdentity identity);

}  // namespace qh::builder::deploy
