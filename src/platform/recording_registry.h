// A registry kept in memory: the registry of the Linux backend (Linux has none) and of the
// test sandbox, where tests read back what the engines wrote.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os.h"

namespace qh {

struct RegValue {
  enum class Type { String, ExpandString, Dword, Binary } type = Type::String;
  text str;
  uint32_t dword = 0;
  std::string binary;
};

// Keys by their full path, compared without ASCII case, as the real registry compares them.
class RecordingRegistry {
 public:
  struct Key {
    text path;                                          // as first created
    std::map<text, std::pair<text, RegValue>> values;   // lower-cased name -> (name, value)
  };

  bool keyExists(RegRoot root, const text& key) const;
  void createKey(RegRoot root, const text& key);
  void setValue(RegRoot root, const text& key, const text& name, RegValue value);
  const RegValue* value(RegRoot root, const text& key, const text& name) const;
  // The value as a string (string or expandable string) or a number; nothing for another type.
  std::optional<text> readString(RegRoot root, const text& key, const text& name) const;
  std::optional<uint32_t> readDword(RegRoot root, const text& key, const text& name) const;
  bool deleteValue(RegRoot root, const text& key, const text& name);
  bool deleteTree(RegRoot root, const text& key);
  // Deletes the key when it has neither values nor sub keys.
  bool deleteEmptyKey(RegRoot root, const text& key);
  // The names of the keys directly below `key`, as first created.
  std::vector<text> subKeys(RegRoot root, const text& key) const;
  const std::map<text, Key>& keys() const { return keys_; }
  // Lines "ROOT\key\name=value" for every value, sorted; handy in test assertions.
  std::vector<text> dump() const;

 private:
  static text id(RegRoot root, const text& key);
  std::map<text, Key> keys_;
};

}  // namespace qh
