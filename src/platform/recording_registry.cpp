/*
 * An in-memory registry is kept as an ordered map from a normalised key id to the key's display
 * path and values. id lower-cases ASCII, trims outer backslashes and folds both classes roots onto
 * the machine's Software\Classes, so lookups, writes and deletes agree on one id per key. Values
 * are stored under lower-cased names beside the caller's spelling, and dump renders them all as
 * sorted lines for test assertions.
 */
#include "platform/recording_registry.h"

#include <algorithm>

namespace qh {

text RecordingRegistry::id(RegRoot root, const text& key) {
  // Lower-casing comes before trimming, so "\Software\Foo\" and "software\foo" give one id; an
  // empty key stands for the root itself.
  text k = asciiLower(key);
  while (!k.empty() && k.back() == u'\\') k.pop_back();
  while (!k.empty() && k.front() == u'\\') k.erase(0, 1);
  // The classes root shows the machine's classes (in each view), as on Windows for a user
  // without classes of their own: a class written under either name is one key.
  if (root == RegRoot::ClassesRoot) return u"hkey_local_machine\\software\\classes" + (k.empty() ? text() : u"\\" + k);
  if (root == RegRoot::ClassesRoot64)
    return u"hkey_local_machine64\\software\\classes" + (k.empty() ? text() : u"\\" + k);
  return asciiLower(regRootName(root)) + (k.empty() ? text() : u"\\" + k);
}

bool RecordingRegistry::keyExists(RegRoot root, const text& key) const { return keys_.count(id(root, key)) > 0; }

void RecordingRegistry::createKey(RegRoot root, const text& key) {
  // Every level exists once a key below it does, as in the real registry; the classes root's
  // keys lie below the machine's classes.
  if (root == RegRoot::ClassesRoot) createKey(RegRoot::LocalMachine, u"Software\\Classes");
  if (root == RegRoot::ClassesRoot64) createKey(RegRoot::LocalMachine64, u"Software\\Classes");
  text path = key;
  while (!path.empty() && path.back() == u'\\') path.pop_back();
  // Each backslash marks one level, so "A\B\C" creates "A", "A\B" and "A\B\C" in turn; an empty
  // key creates only the root's own entry.
  size_t from = 0;
  while (true) {
    size_t at = path.find(u'\\', from);
    text part = at == text::npos ? path : path.substr(0, at);
    auto& k = keys_[id(root, part)];
    // The display path is set once, so a later create in other letter case keeps the first
    // spelling.
    if (k.path.empty()) k.path = regRootName(root) + (part.empty() ? text() : u"\\" + part);
    if (at == text::npos) break;
    from = at + 1;
  }
}

void RecordingRegistry::setValue(RegRoot root, const text& key, const text& name, RegValue value) {
  createKey(root, key);
  // Writing an existing name in other case replaces both the value and its stored spelling.
  keys_[id(root, key)].values[asciiLower(name)] = {name, std::move(value)};
}

const RegValue* RecordingRegistry::value(RegRoot root, const text& key, const text& name) const {
  auto k = keys_.find(id(root, key));
  if (k == keys_.end()) return nullptr;
  auto v = k->second.values.find(asciiLower(name));
  return v == k->second.values.end() ? nullptr : &v->second.second;
}

std::optional<text> RecordingRegistry::readString(RegRoot root, const text& key, const text& name) const {
  const RegValue* v = value(root, key, name);
  if (!v || (v->type != RegValue::Type::String && v->type != RegValue::Type::ExpandString)) return std::nullopt;
  return v->str;
}

std::optional<uint32_t> RecordingRegistry::readDword(RegRoot root, const text& key, const text& name) const {
  const RegValue* v = value(root, key, name);
  if (!v || v->type != RegValue::Type::Dword) return std::nullopt;
  return v->dword;
}

bool RecordingRegistry::deleteValue(RegRoot root, const text& key, const text& name) {
  auto k = keys_.find(id(root, key));
  // False when either the key or the value is missing.
  return k != keys_.end() && k->second.values.erase(asciiLower(name)) > 0;
}

std::vector<text> RecordingRegistry::subKeys(RegRoot root, const text& key) const {
  const text base = id(root, key) + u"\\";
  std::vector<text> names;
  // base ends in a backslash, so lower_bound lands on the first descendant and starts_with ends
  // the run; the find keeps only direct children, named from their stored path.
  for (auto it = keys_.lower_bound(base); it != keys_.end() && it->first.starts_with(base); ++it)
    if (it->first.find(u'\\', base.size()) == text::npos)
      names.push_back(it->second.path.substr(it->second.path.find_last_of(u'\\') + 1));
  return names;
}

bool RecordingRegistry::deleteEmptyKey(RegRoot root, const text& key) {
  const text base = id(root, key);
  auto k = keys_.find(base);
  if (k == keys_.end() || !k->second.values.empty()) return false;
  auto next = std::next(k);
  if (next != keys_.end() && next->first.starts_with(base + u"\\")) return false;
  keys_.erase(k);
  return true;
}

bool RecordingRegistry::deleteTree(RegRoot root, const text& key) {
  const text base = id(root, key);
  bool any = false;
  for (auto it = keys_.begin(); it != keys_.end();) {
    // The added backslash keeps "foo" from taking "foobar" along.
    if (it->first == base || it->first.starts_with(base + u"\\")) {
      it = keys_.erase(it);
      any = true;
    } else {
      ++it;
    }
  }
  return any;
}

std::vector<text> RecordingRegistry::dump() const {
  std::vector<text> out;
  for (const auto& [id, key] : keys_)
    for (const auto& [lower, nv] : key.values) {
      const RegValue& v = nv.second;
      text shown = v.type == RegValue::Type::Dword ? toText(v.dword)
                   : v.type == RegValue::Type::Binary ? fromUtf8(v.binary) : v.str;
      out.push_back(key.path + u"\\" + nv.first + u"=" + shown);
    }
  // The map orders lines by lower-cased id, not by the displayed path that leads each line.
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace qh
