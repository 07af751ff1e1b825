#include "formats/file_entry.h"

// The kinds' table on its own: the installer needs it to read setup.ini's file lines, but none
// of the project entries' parsing, which then stays out of setup.exe.
namespace qh::formats {

namespace {

constexpr text_view kKindSep = u" (";

struct KindName {
  FileKind kind;
  const char16_t* text;
  char16_t digit;
  const char16_t* iniKey;
};
constexpr KindName kKinds[] = {
    {FileKind::Copy, u"copy", u'0', u"File"},
    {FileKind::Startup, u"startup", u'1', u"Startup"},
    {FileKind::Screensaver, u"screensaver", u'2', u"Scr"},
    {FileKind::Desktop, u"desktop", u'3', u"App"},
};

}  // namespace

text kindSuffix(FileKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return text(kKindSep) + k.text + u")";
  return {};
}

std::optional<FileKind> kindFromText(text_view kindText) {
  for (const auto& k : kKinds)
    if (kindText == text(k.text) + u")") return k.kind;
  return std::nullopt;
}

char16_t kindDigit(FileKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.digit;
  return u'0';
}

std::optional<FileKind> kindFromDigit(char16_t digit) {
  for (const auto& k : kKinds)
    if (k.digit == digit) return k.kind;
  return std::nullopt;
}

text kindIniKey(FileKind kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.iniKey;
  return {};
}

std::optional<FileKind> kindFromIniKey(text_view key) {
  for (const auto& k : kKinds)
    if (equalsNoCase(key, k.iniKey)) return k.kind;
  return std::nullopt;
}

}  // namespace qh::formats
