#include "installer/product_version.h"

namespace qh::installer {
namespace {

text_view trimmed(text_view v) {
  while (!v.empty() && (v.front() == u' ' || v.front() == u'\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == u' ' || v.back() == u'\t')) v.remove_suffix(1);
  return v;
}

// Every part a run of digits: "1..2", "1." and "v2" are not dotted numbers.
bool isDotted(text_view v) {
  bool digit = false;  // the current part has one
  for (char16_t c : v) {
    if (c == u'.' && digit) digit = false;
    else if (c >= u'0' && c <= u'9') digit = true;
    else return false;
  }
  return digit;
}

// The next part of a dotted version without its leading zeros (empty past the end, which
// counts as 0); moves `v` past it and its dot.
text_view nextPart(text_view& v) {
  size_t end = 0;
  while (end < v.size() && v[end] != u'.') ++end;
  text_view part = v.substr(0, end);
  v.remove_prefix(end < v.size() ? end + 1 : end);
  while (!part.empty() && part.front() == u'0') part.remove_prefix(1);
  return part;
}

}  // namespace

VersionOrder compareVersions(text_view installingText, text_view installedText) {
  text_view a = trimmed(installingText), b = trimmed(installedText);
  if (b.empty()) return a.empty() ? VersionOrder::Same : VersionOrder::Newer;
  if (!isDotted(a) || !isDotted(b)) return equalsNoCase(a, b) ? VersionOrder::Same : VersionOrder::Different;
  while (!a.empty() || !b.empty()) {
    // Numbers of any length: the longer is the larger, and equal lengths compare as text.
    const text_view x = nextPart(a), y = nextPart(b);
    if (x.size() != y.size()) return x.size() < y.size() ? VersionOrder::Older : VersionOrder::Newer;
    if (const int c = x.compare(y); c != 0) return c < 0 ? VersionOrder::Older : VersionOrder::Newer;
  }
  return VersionOrder::Same;
}

InstallKind installKindOf(VersionOrder order) {
  switch (order) {
    case VersionOrder::Older: return InstallKind::Downgrade;
    case VersionOrder::Same: return InstallKind::Repair;
    default: return InstallKind::Upgrade;
  }
}

}  // namespace qh::installer
