#include "builder/deploy/package_identity.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace qh::builder::deploy {
namespace {

constexpr uint16_t kEnglishUs = 0x0409;
constexpr uint16_t kUnicodeCodePage = 1200;
constexpr uint16_t kMainIcon = 1;  // the group Explorer shows is the first one in the tree

// These are little-endian helpers. The get functions assume the caller has already checked the
// bounds; put appends, while set overwrites in place.
uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
void put16(std::vector<uint8_t>& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
// Pads with zeros to the next multiple of four, counted from the start of the vector, which is the
// start of the whole version block.
void pad4(std::vector<uint8_t>& b) {
  while (b.size() % 4) b.push_back(0);
}

// One node of a version block: length, value length, type, key, value, children, each part
// aligned to four bytes from the block's start.
struct VersionNode {
  text key;
  std::vector<uint8_t> value;
  uint16_t valueLength = 0;  // in words for text values, in bytes for binary ones
  bool textValue = false;
  std::vector<VersionNode> children;

  // The length word is written as zero and patched at the end, once the key, value and children
  // are in place. It covers the node's first byte through its last child's end, without the
  // padding that a following sibling adds before itself.
  void write(std::vector<uint8_t>& out) const {
    pad4(out);
    const size_t start = out.size();
    put16(out, 0);
    put16(out, valueLength);
    put16(out, textValue ? 1 : 0);
    // The key is written as UTF-16 followed by a terminating zero word.
    for (char16_t c : key) put16(out, c);
    put16(out, 0);
    if (!value.empty()) {
      pad4(out);
      out.insert(out.end(), value.begin(), value.end());
    }
    for (const VersionNode& child : children) child.write(out);
    set16(out, start, uint32_t(out.size() - start));
  }
};

VersionNode stringNode(const text& key, const text& value) {
  VersionNode n;
  n.key = key;
  n.textValue = true;
  for (char16_t c : value) put16(n.value, c);
  put16(n.value, 0);
  // The text length is counted in words and includes the terminator: "Acme" gives 5 words, which
  // is 10 bytes of value.
  n.valueLength = uint16_t(value.size() + 1);
  return n;
}

std::vector<std::pair<text, text>> versionStrings(const PackageIdentity& id) {
  const text version = versionNumbers(id.version).display;
  std::vector<std::pair<text, text>> strings{
      {u"CompanyName", id.company},
      {u"FileDescription", id.progName + u" Setup"},
      {u"FileVersion", version},
      {u"OriginalFilename", id.progName + u".exe"},
      {u"ProductName", id.progName},
      {u"ProductVersion", version},
  };
  if (!id.copyright.empty()) strings.insert(strings.begin() + 3, {u"LegalCopyright", id.copyright});
  return strings;
}

}  // namespace

VersionNumbers versionNumbers(const text& version) {
  VersionNumbers v;
  v.display = version;
  size_t count = 0, digits = 0;
  uint32_t part = 0;
  bool ok = !version.empty();
  for (size_t i = 0; ok && i <= version.size(); ++i) {
    if (i == version.size() || version[i] == u'.') {
      ok = digits > 0 && count < 4;
      if (ok) v.parts[count++] = uint16_t(part);
      part = 0;
      digits = 0;
    } else if (version[i] >= u'0' && version[i] <= u'9' && digits < 5) {
      // A sixth digit falls through to the else branch and fails the version. So does any value
      // above 65535, which the check right after the multiplication catches.
      part = part * 10 + uint32_t(version[i] - u'0');
      ok = part <= 0xFFFF;
      ++digits;
    } else {
      ok = false;
    }
  }
  if (!ok) {
    // On failure all parts are zero and display keeps the text exactly as given, unpadded.
    v.parts = {};
    return v;
  }
  v.numeric = true;
  for (size_t i = count; i < 4; ++i) v.display += u".0";
  return v;
}

Result<std::vector<IconImage>> readIconFile(const std::vector<uint8_t>& ico) {
  // The header is six bytes: a zero word, type 1 and a nonzero image count. The 16-byte directory
  // entries follow it.
  if (ico.size() < 6 || get16(ico, 0) != 0 || get16(ico, 2) != 1 || get16(ico, 4) == 0)
    return Error{u"it is not an icon file"};
  const size_t count = get16(ico, 4);
  if (ico.size() < 6 + 16 * count) return Error{u"its directory is cut short"};
  std::vector<IconImage> images;
  for (size_t i = 0; i < count; ++i) {
    const size_t e = 6 + 16 * i;
    IconImage image;
    image.width = ico[e];
    image.height = ico[e + 1];
    image.colors = ico[e + 2];
    image.planes = get16(ico, e + 4);
    image.bitCount = get16(ico, e + 6);
    const uint32_t size = get32(ico, e + 8), offset = get32(ico, e + 12);
    // The offset is compared first and the size is checked by subtraction, so a large offset plus
    // size cannot wrap around and pass.
    if (size == 0 || offset > ico.size() || ico.size() - offset < size)
      return Error{u"image " + toText((long long)(i + 1)) + u" lies outside the file"};
    image.data.assign(ico.begin() + offset, ico.begin() + offset + size);
    // Some icon editors leave the directory's colour depth at zero; Windows picks an image by
    // it, so it is taken from the bitmap header.
    if (image.bitCount == 0 && size >= 40 && get32(image.data, 0) == 40) {
      // When the data is at least 40 bytes long and starts with the dword 40, it is read as a
      // bitmap header and its depth word at byte 14 replaces the zero. Other data, such as a PNG,
      // keeps the zero.
      image.planes = 1;
      image.bitCount = get16(image.data, 14);
    }
    images.push_back(std::move(image));
  }
  return images;
}

std::vector<uint8_t> versionInfo(const PackageIdentity& id) {
  const VersionNumbers v = versionNumbers(id.version);
  VersionNode root;
  root.key = u"VS_VERSION_INFO";
  const uint32_t ms = (uint32_t(v.parts[0]) << 16) | v.parts[1], ls = (uint32_t(v.parts[2]) << 16) | v.parts[3];
  for (uint32_t field : {0xFEEF04BDu, 0x00010000u, ms, ls, ms, ls,
                         0x3Fu,        // flags mask
                         0u,           // flags: a release build
                         0x00040004u,  // for 32-bit Windows NT
                         1u,           // an application
                         0u, 0u, 0u})  // subtype, date: none
    put32(root.value, field);
  // This is a binary value, so its length is in bytes: 13 dwords make 52.
  root.valueLength = uint16_t(root.value.size());

  VersionNode table;
  // The key is 0x0409 and 0x04B0 (1200) written in hex, the same language and code page that the
  // Translation value carries.
  table.key = u"040904B0";  // US English, UTF-16
  table.textValue = true;
  for (const auto& [key, value] : versionStrings(id)) table.children.push_back(stringNode(key, value));
  VersionNode strings;
  strings.key = u"StringFileInfo";
  strings.textValue = true;
  strings.children.push_back(std::move(table));

  VersionNode translation;
  translation.key = u"Translation";
  put16(translation.value, kEnglishUs);
  put16(translation.value, kUnicodeCodePage);
  // This is a binary value of two words, so its length is four bytes.
  translation.valueLength = 4;
  VersionNode vars;
  vars.key = u"VarFileInfo";
  vars.textValue = true;
  vars.children.push_back(std::move(translation));

  root.children.push_back(std::move(strings));
  root.children.push_back(std::move(vars));
  std::vector<uint8_t> out;
  root.write(out);
  return out;
}

Result<IdentityReport> writeIdentity(std::vector<uint8_t>& module, const PackageIdentity& identity) {
  Result<std::vector<Resource>> read = readResources(module);
  if (!read) return Error{u"The self-extractor module cannot take the package's identity: " + read.error() + u"."};
  std::vector<Resource>& resources = *read;
  std::vector<IconImage> images;
  if (!identity.icon.empty()) {
    Result<std::vector<IconImage>> icon = readIconFile(identity.icon);
    if (!icon) return Error{u"The icon cannot be written into the package: " + icon.error() + u"."};
    images = std::move(*icon);
  }
  // Without an icon, the module's own icons and groups are kept; only the version resource is
  // replaced in every case.
  const bool replaceIcons = !images.empty();
  resources.erase(std::remove_if(resources.begin(), resources.end(),
                                 [&](const Resource& r) {
                                   // Resources with a named type are never removed; only the
                                   // numbered icon, group and version types are matched.
                                   if (!r.type.name.empty()) return false;
                                   return r.type.id == kRtVersion ||
                                          (replaceIcons && (r.type.id == kRtIcon || r.type.id == kRtGroupIcon));
                                 }),
                  resources.end());

  IdentityReport report;
  if (replaceIcons) {
    Resource group;
    group.type.id = kRtGroupIcon;
    group.name.id = kMainIcon;
    group.language = kEnglishUs;
    // The group header is a zero word, type 1 and the image count. One 14-byte entry per image
    // follows it.
    put16(group.data, 0);
    put16(group.data, 1);
    put16(group.data, uint32_t(images.size()));
    for (size_t i = 0; i < images.size(); ++i) {
      const IconImage& image = images[i];
      Resource icon;
      icon.type.id = kRtIcon;
      // Icon ids run from 1 to n. The module's numbered icons were removed above, so these ids
      // cannot clash with them.
      icon.name.id = uint16_t(i + 1);
      icon.language = kEnglishUs;
      icon.data = image.data;
      resources.push_back(std::move(icon));
      for (uint8_t b : {image.width, image.height, image.colors, uint8_t(0)}) group.data.push_back(b);
      put16(group.data, image.planes);
      put16(group.data, image.bitCount);
      put32(group.data, uint32_t(image.data.size()));
      // Each group entry ends with the id of the icon resource it describes, which ties the two
      // together.
      put16(group.data, uint32_t(i + 1));
      // A zero size byte stands for 256 pixels and is reported as 256.
      report.iconSizes.push_back({image.width ? image.width : 256, image.height ? image.height : 256});
    }
    resources.push_back(std::move(group));
  }
  Resource version;
  version.type.id = kRtVersion;
  version.name.id = 1;
  version.language = kEnglishUs;
  version.data = versionInfo(identity);
  resources.push_back(std::move(version));

  RewriteOptions options;
  // The header timestamp is 32 bits wide, so the epoch is clamped into that range first; a
  // negative epoch becomes 0.
  if (identity.sourceDateEpoch)
    options.clampTimestamp = uint32_t(std::clamp<int64_t>(*identity.sourceDateEpoch, 0, 0xFFFFFFFFll));
  if (const Result<> rewritten = rewriteResources(module, resources, options); !rewritten)
    return Error{u"The self-extractor module cannot take the package's identity: " + rewritten.error() + u"."};
  // The report comes from the same functions that produced the resource, so it lists exactly what
  // was written.
  report.strings = versionStrings(identity);
  report.fixedVersion = versionNumbers(identity.version).parts;
  return report;
}

namespace {

bool readFile(Os& os, const text& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(std::filesystem::path(os.nativePath(path)), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

Result<IdentityReport> writeIdentityModule(Os& os, const text& module, const text& iconFile, const text& target,
                                           PackageIdentity identity) {
  std::vector<uint8_t> bytes;
  if (!readFile(os, module, bytes)) return Error{u"cannot read " + module};
  // identity is a copy, so the icon bytes read here go into the copy only.
  if (!iconFile.empty() && !readFile(os, iconFile, identity.icon)) return Error{u"cannot read " + iconFile};
  const Result<IdentityReport> written = writeIdentity(bytes, identity);
  if (!written) return written;
  // The target is opened only after the module was rewritten in memory, so a failed rewrite never
  // touches it.
  std::ofstream out(std::filesystem::path(os.nativePath(target)), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  // The stream state after close covers both the write and the final flush.
  if (!out) return Error{u"cannot write " + target};
  return written;
}

}  // namespace qh::builder::deploy
