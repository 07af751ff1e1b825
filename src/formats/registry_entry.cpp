/*
 * Reads and writes the project's registry-entry lines and their type suffix words.
 * parseRegistryEntry splits the line at the first "= " into a head and a tail. The head is cut
 * into root, key and name at its first and last "\", and the tail's last " (" starts the type
 * text.
 */
#include "formats/registry_entry.h"

namespace qh::formats {

namespace {

constexpr text_view kValueSep = u"= ";
constexpr text_view kTypeSep = u" (";

struct TypeName {
  RegType type;
  const char16_t* text;
};
constexpr TypeName kTypes[] = {
    {RegType::String, u"string"},
    {RegType::Boolean, u"boolean"},
    {RegType::Integer, u"integer"},
};

}  // namespace

text regTypeSuffix(RegType type) {
  for (const auto& t : kTypes)
    if (t.type == type) return text(kTypeSep) + t.text + u")";
  return {};
}

std::optional<RegType> regTypeFromText(text_view typeText) {
  for (const auto& t : kTypes)
    if (typeText == text(t.text) + u")") return t.type;
  return std::nullopt;
}

RegistryEntry parseRegistryEntry(text_view line) {
  RegistryEntry e;
  const size_t valueAt = line.find(kValueSep);
  const text_view head = line.substr(0, valueAt);
  // A line without "= " leaves both the value and the type empty.
  text_view tail = valueAt == text_view::npos ? text_view() : line.substr(valueAt + kValueSep.size());

  const size_t rootEnd = head.find(u'\\');
  const size_t nameStart = head.rfind(u'\\');
  // With no "\" the whole head is the root and the key and name stay empty; with exactly one "\"
  // only the key is empty.
  if (rootEnd == text_view::npos) {
    e.root = text(head);
  } else {
    e.root = text(head.substr(0, rootEnd));
    e.name = text(head.substr(nameStart + 1));
    if (nameStart > rootEnd) e.key = text(head.substr(rootEnd + 1, nameStart - rootEnd - 1));
  }

  const size_t typeAt = tail.rfind(kTypeSep);
  if (typeAt != text_view::npos) {
    e.typeText = text(tail.substr(typeAt + kTypeSep.size()));
    tail = tail.substr(0, typeAt);
  }
  e.value = text(tail);
  return e;
}

text formatRegistryEntry(const text& root, const text& key, const text& name, const text& value, RegType type) {
  text line = root + u"\\" + key;
  // An empty key gives "root\\name", which still parses back with an empty key.
  if (key.empty() || key.back() != u'\\') line += u'\\';
  return line + name + text(kValueSep) + value + regTypeSuffix(type);
}

}  // namespace qh::formats
