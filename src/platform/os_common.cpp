/*
 * Shared helpers for the platform layer: reading and writing registry root names, matching file
 * names against "*" and "?" masks, and percent-escaping URL bytes for the wire.
 */
#include "platform/os.h"

namespace qh {

std::optional<RegRoot> regRootFromName(text_view name) {
  // Each root matches its long or short name, ignoring case; the two 64-bit views match only by
  // their long names.
  if (equalsNoCase(name, u"HKEY_CLASSES_ROOT") || equalsNoCase(name, u"HKCR")) return RegRoot::ClassesRoot;
  if (equalsNoCase(name, u"HKEY_LOCAL_MACHINE") || equalsNoCase(name, u"HKLM")) return RegRoot::LocalMachine;
  if (equalsNoCase(name, u"HKEY_CURRENT_USER") || equalsNoCase(name, u"HKCU")) return RegRoot::CurrentUser;
  if (equalsNoCase(name, u"HKEY_CLASSES_ROOT64")) return RegRoot::ClassesRoot64;
  if (equalsNoCase(name, u"HKEY_LOCAL_MACHINE64")) return RegRoot::LocalMachine64;
  return std::nullopt;
}

text regRootName(RegRoot root) {
  switch (root) {
    case RegRoot::ClassesRoot: return u"HKEY_CLASSES_ROOT";
    case RegRoot::LocalMachine: return u"HKEY_LOCAL_MACHINE";
    // Names no file or command line uses: records and logs keep the view.
    case RegRoot::ClassesRoot64: return u"HKEY_CLASSES_ROOT64";
    case RegRoot::LocalMachine64: return u"HKEY_LOCAL_MACHINE64";
    case RegRoot::CurrentUser: return u"HKEY_CURRENT_USER";
  }
  // Only reached for a value outside the enumeration, which gets an empty name.
  return {};
}

bool wildcardMatch(text_view mask, text_view name) {
  // Iterative matcher with one backtrack point for the last "*": linear in practice and
  // never recursive, whatever the mask.
  size_t m = 0, n = 0, starM = text_view::npos, starN = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == u'*') {
      starM = m++;
      starN = n;
    } else if (m < mask.size() && (mask[m] == u'?' || asciiLower(mask[m]) == asciiLower(name[n]))) {
      ++m;
      ++n;
    } else if (starM != text_view::npos) {
      m = starM + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == u'*') ++m;
  return m == mask.size();
}

}  // namespace qh

namespace qh {

// Encodes the UTF-8 bytes: controls, space, DEL and non-ASCII bytes become %XX in upper-case hex.
// "a b" gives "a%20b" and "é" gives "%C3%A9"; other printable ASCII passes unchanged.
std::string httpWireUrl(text_view url) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : toUtf8(url)) {
    if (c <= 0x20 || c >= 0x7f) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace qh
