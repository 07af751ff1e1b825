#include "installer/product_version.h"

#include <vector>

namespace qh::installer {
namespace {

text trimmed(text_view v) {
  size_t from = 0, to = v.size();
  while (from < to && (v[from] == u' ' || v[from] == u'\t')) ++from;
  while (to > from && (v[to - 1] == u' ' || v[to - 1] == u'\t')) --to;
  return text(v.substr(from, to - from));
}

// The parts of a dotted version without their leading zeros; false unless every part is a run
// of digits ("1..2", "1." and "v2" are not dotted numbers).
bool numericParts(const text& version, std::vector<text>& parts) {
  parts.assign(1, text());
  bool digit = false;  // the current part has one
  for (char16_t c : version) {
    if (c == u'.') {
      if (!digit) return false;
      parts.emplace_back();
      digit = false;
    } else if (c >= u'0' && c <= u'9') {
      digit = true;
      if (c != u'0' || !parts.back().empty()) parts.back() += c;
    } else {
      return false;
    }
  }
  return digit;
}

// -1, 0 or 1 for two numbers without leading zeros, of any length.
int compareNumbers(const text& a, const text& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a < b ? -1 : (a == b ? 0 : 1);
}

}  // namespace

VersionOrder compareVersions(text_view installingText, text_view installedText) {
  const text installing = trimmed(installingText), installed = trimmed(installedText);
  if (installed.empty()) return installing.empty() ? VersionOrder::Same : VersionOrder::Newer;
  std::vector<text> a, b;
  if (!numericParts(installing, a) || !numericParts(installed, b))
    return equalsNoCase(installing, installed) ? VersionOrder::Same : VersionOrder::Different;
  for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
    const int c = compareNumbers(i < a.size() ? a[i] : text(), i < b.size() ? b[i] : text());
    if (c != 0) return c < 0 ? VersionOrder::Older : VersionOrder::Newer;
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
