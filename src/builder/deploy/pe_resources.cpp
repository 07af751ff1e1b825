/*
 * Reads the resource tree of a Windows program image held in memory and replaces it with a new
 * one. parseImage locates the headers and section table, resourceSection finds the section the
 * resource directory starts, and TreeReader walks the tree's three levels into a flat list of
 * Resource values. rewriteResources accepts an image only when the resources can be rebuilt in
 * place: their section comes last, or only relocations follow it, with no other data behind them
 * and nothing appended. buildTree and writeTree lay out the new tree; the rewrite splices it in,
 * moves the relocations after it and updates the size-dependent header fields.
 */
#include "builder/deploy/pe_resources.h"

#include <algorithm>
#include <cstring>

namespace qh::builder::deploy {
namespace {

// In a directory entry's name field this bit marks a named key; in its target field it marks a
// subdirectory.
constexpr uint32_t kHighBit = 0x80000000u;
constexpr unsigned kDirResources = 2, kDirSecurity = 4, kDirRelocations = 5;
constexpr uint32_t kInitializedData = 0x40;

uint16_t get16(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | (b[at + 1] << 8)); }
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | (uint32_t(b[at + 1]) << 8) | (uint32_t(b[at + 2]) << 16) | (uint32_t(b[at + 3]) << 24);
}
void set16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}
uint32_t alignUp(uint32_t v, uint32_t a) { return a ? (v + a - 1) / a * a : v; }

struct Section {
  size_t header = 0;  // offset of its entry in the section table
  uint32_t virtualSize = 0, va = 0, rawSize = 0, rawPointer = 0, characteristics = 0;
  // The end takes the larger of the two sizes, so a section whose raw data exceeds its virtual
  // size still owns those addresses.
  uint32_t virtualEnd() const { return va + std::max(virtualSize, rawSize); }
};

// The headers of a program image, as far as the rewrite needs them.
struct Image {
  size_t fileHeader = 0, optional = 0, directories = 0;
  uint32_t directoryCount = 0, fileAlignment = 0, sectionAlignment = 0;
  std::vector<Section> sections;
};

Result<Image> parseImage(const std::vector<uint8_t>& m) {
  const Error notImage{u"it is not a Windows program image"};
  // The file must start with "MZ" and be long enough to hold the dword at 0x3C, which gives the
  // offset of the "PE" signature.
  if (m.size() < 0x40 || m[0] != 'M' || m[1] != 'Z') return notImage;
  Image im;
  const uint32_t pe = get32(m, 0x3C);
  // pe is tested against the size before the subtraction, so the signature and the 20-byte file
  // header are known to lie inside the file.
  if (pe > m.size() || m.size() - pe < 24 || memcmp(m.data() + pe, "PE\0\0", 4) != 0) return notImage;
  im.fileHeader = pe + 4;
  im.optional = im.fileHeader + 20;
  const unsigned count = get16(m, im.fileHeader + 2);
  const unsigned optionalSize = get16(m, im.fileHeader + 16);
  if (im.optional + 2 > m.size()) return notImage;
  const unsigned magic = get16(m, im.optional);
  // The optional header's first word selects a fixed part of 112 or 96 bytes; any other value is
  // refused. The directory count is the fixed part's last dword.
  const size_t fixed = magic == 0x20b ? 112 : magic == 0x10b ? 96 : 0;
  if (fixed == 0 || optionalSize < fixed || im.optional + optionalSize > m.size()) return notImage;
  im.directoryCount = get32(m, im.optional + fixed - 4);
  // All directory entries, 8 bytes each, must fit inside the optional header's stated size.
  if (fixed + size_t(im.directoryCount) * 8 > optionalSize) return notImage;
  im.directories = im.optional + fixed;
  im.sectionAlignment = get32(m, im.optional + 32);
  im.fileAlignment = get32(m, im.optional + 36);
  const size_t table = im.optional + optionalSize;
  // The section table follows the optional header at its stated size, with 40 bytes per section.
  if (table + size_t(count) * 40 > m.size()) return notImage;
  for (unsigned i = 0; i < count; ++i) {
    const size_t h = table + i * 40;
    Section s;
    s.header = h;
    s.virtualSize = get32(m, h + 8);
    s.va = get32(m, h + 12);
    s.rawSize = get32(m, h + 16);
    s.rawPointer = get32(m, h + 20);
    s.characteristics = get32(m, h + 36);
    // Sections without raw data are accepted. Any other section must lie wholly inside the file,
    // which is checked by subtraction so the sum cannot wrap around.
    if (s.rawSize != 0 && (s.rawPointer > m.size() || m.size() - s.rawPointer < s.rawSize))
      return Error{u"a section lies outside the file"};
    im.sections.push_back(s);
  }
  return im;
}

uint32_t directoryRva(const std::vector<uint8_t>& m, const Image& im, unsigned i) {
  // A directory index past the count reads as 0, the same as an absent directory.
  return i < im.directoryCount ? get32(m, im.directories + i * 8) : 0;
}
uint32_t directorySize(const std::vector<uint8_t>& m, const Image& im, unsigned i) {
  return i < im.directoryCount ? get32(m, im.directories + i * 8 + 4) : 0;
}

// Returns the first section whose address range holds rva, or null when none does.
const Section* sectionAt(const Image& im, uint32_t rva) {
  for (const Section& s : im.sections)
    if (rva >= s.va && rva < s.virtualEnd()) return &s;
  return nullptr;
}

// --- reading the resource tree ------------------------------------------------------------

class TreeReader {
 public:
  TreeReader(const std::vector<uint8_t>& m, const Section& s) : m_(m), s_(s) {}

  Result<std::vector<Resource>> read() {
    ResourceKey keys[2];
    std::vector<Resource> out;
    if (!directory(0, 0, keys, out)) return Error{u"its resource tree is damaged"};
    return out;
  }

 private:
  // Offsets are relative to the section's raw data. The subtraction form keeps offset plus length
  // from wrapping around.
  bool inside(uint32_t offset, uint32_t length) const { return offset <= s_.rawSize && s_.rawSize - offset >= length; }
  size_t at(uint32_t offset) const { return size_t(s_.rawPointer) + offset; }

  // A clear high bit makes the field a numeric id held in its low word. A set bit points to a
  // length-prefixed UTF-16 name, which must be nonempty and lie inside the section.
  bool key(uint32_t field, ResourceKey& k) const {
    k = {};
    if (!(field & kHighBit)) {
      k.id = uint16_t(field);
      return true;
    }
    const uint32_t offset = field & ~kHighBit;
    if (!inside(offset, 2)) return false;
    const uint32_t length = get16(m_, at(offset));
    if (length == 0 || !inside(offset + 2, length * 2)) return false;
    for (uint32_t i = 0; i < length; ++i) k.name += char16_t(get16(m_, at(offset + 2 + 2 * i)));
    return true;
  }

  bool directory(uint32_t offset, int level, ResourceKey* keys, std::vector<Resource>& out) {
    if (!inside(offset, 16)) return false;
    // The named and numbered entry counts at bytes 12 and 14 are summed. All entries, 8 bytes
    // each, follow the 16-byte header and must fit in the section.
    const uint32_t entries = uint32_t(get16(m_, at(offset + 12))) + get16(m_, at(offset + 14));
    if (!inside(offset + 16, entries * 8)) return false;
    for (uint32_t i = 0; i < entries; ++i) {
      const uint32_t nameField = get32(m_, at(offset + 16 + 8 * i));
      const uint32_t target = get32(m_, at(offset + 20 + 8 * i));
      ResourceKey k;
      if (!key(nameField, k)) return false;
      // Types, names, languages: exactly three levels, so a tree that points back into itself
      // cannot lead the reader round in circles.
      if (level < 2) {
        if (!(target & kHighBit)) return false;
        // keys holds the type found at level 0 and the name found at level 1, for the leaves below
        // them.
        keys[level] = k;
        if (!directory(target & ~kHighBit, level + 1, keys, out)) return false;
        continue;
      }
      // A leaf must be a numbered language pointing at a 16-byte data entry, which holds the
      // data's address, its size and a code page.
      if ((target & kHighBit) || !k.name.empty() || !inside(target, 16)) return false;
      const uint32_t rva = get32(m_, at(target)), size = get32(m_, at(target + 4));
      // The data address is turned into an offset within this section, so data placed in any other
      // section fails the read.
      if (rva < s_.va || !inside(rva - s_.va, size)) return false;
      Resource r;
      r.type = keys[0];
      r.name = keys[1];
      r.language = k.id;
      r.codePage = get32(m_, at(target + 8));
      r.data.assign(m_.begin() + at(rva - s_.va), m_.begin() + at(rva - s_.va) + size);
      out.push_back(std::move(r));
    }
    return true;
  }

  const std::vector<uint8_t>& m_;
  const Section& s_;
};

Result<const Section*> resourceSection(const std::vector<uint8_t>& m, const Image& im) {
  const uint32_t rva = directoryRva(m, im, kDirResources);
  const Section* s = rva ? sectionAt(im, rva) : nullptr;
  if (!s) return Error{u"it has no resources"};
  // The new tree is laid out from the section's first byte, so a resource directory that starts
  // later in its section is refused.
  if (s->va != rva) return Error{u"its resources do not start their section"};
  return s;
}

// --- writing the resource tree ------------------------------------------------------------

bool keyLess(const ResourceKey& a, const ResourceKey& b) {
  // Named entries come before numbered ones, each group in ascending order, as the loader's
  // binary search expects.
  if (a.name.empty() != b.name.empty()) return !a.name.empty();
  return a.name.empty() ? a.id < b.id : a.name < b.name;
}

struct NameNode {
  ResourceKey key;
  std::vector<const Resource*> languages;
};
struct TypeNode {
  ResourceKey key;
  std::vector<NameNode> names;
};

// Groups the resources into type and name nodes with their languages, in the sorted order the
// tables need. The stable sort keeps resources with equal keys in their input order.
std::vector<TypeNode> buildTree(const std::vector<Resource>& resources) {
  std::vector<const Resource*> sorted;
  for (const Resource& r : resources) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
    if (!(a->type == b->type)) return keyLess(a->type, b->type);
    if (!(a->name == b->name)) return keyLess(a->name, b->name);
    return a->language < b->language;
  });
  std::vector<TypeNode> types;
  for (const Resource* r : sorted) {
    if (types.empty() || !(types.back().key == r->type)) types.push_back({r->type, {}});
    std::vector<NameNode>& names = types.back().names;
    if (names.empty() || !(names.back().key == r->name)) names.push_back({r->name, {}});
    std::vector<const Resource*>& languages = names.back().languages;
    if (!languages.empty() && languages.back()->language == r->language) {
      languages.back() = r;  // of two resources with one type, name and language the later wins
    } else {
      languages.push_back(r);
    }
  }
  return types;
}

// The resource section's bytes for `va`, the section's address.
std::vector<uint8_t> writeTree(const std::vector<Resource>& resources, uint32_t va) {
  const std::vector<TypeNode> types = buildTree(resources);
  // A table is a 16-byte header plus 8 bytes per entry. For one type with one name in one
  // language, the layout is: root table 0..24, type table 24..48, name table 48..72, data entry
  // 72..88, then the data from 88, with the whole padded to a multiple of 8.
  auto tableSize = [](size_t entries) { return uint32_t(16 + 8 * entries); };

  // Directory tables first (root, types, names), then the data entries, the name texts and
  // the data, so every offset is known before anything is written.
  uint32_t size = tableSize(types.size());
  std::vector<uint32_t> typeTables, nameTables;
  for (const TypeNode& t : types) {
    typeTables.push_back(size);
    size += tableSize(t.names.size());
  }
  for (const TypeNode& t : types)
    for (const NameNode& n : t.names) {
      nameTables.push_back(size);
      size += tableSize(n.languages.size());
    }
  // Data entries are 16 bytes each, one per leaf, in the same order the writing loop visits them.
  const uint32_t dataEntries = size;
  size_t leafCount = 0;
  for (const TypeNode& t : types)
    for (const NameNode& n : t.names) leafCount += n.languages.size();
  size += uint32_t(16 * leafCount);

  std::vector<std::pair<const text*, uint32_t>> strings;
  // Each distinct name text is stored once, even when a type and a name share it, as a length word
  // followed by its UTF-16 characters with no terminator.
  auto addString = [&](const ResourceKey& k) {
    if (k.name.empty()) return;
    for (const auto& s : strings)
      if (*s.first == k.name) return;
    // The pointer refers into types, which no longer changes, so the pointer stays valid.
    strings.push_back({&k.name, size});
    size += uint32_t(2 + 2 * k.name.size());
  };
  for (const TypeNode& t : types) {
    addString(t.key);
    for (const NameNode& n : t.names) addString(n.key);
  }
  auto stringOffset = [&](const text& name) {
    for (const auto& s : strings)
      if (*s.first == name) return s.second;
    // Every name that entry looks up was added above, so this fallback is not reached.
    return uint32_t(0);
  };
  std::vector<uint32_t> dataOffsets;
  for (const TypeNode& t : types)
    for (const NameNode& n : t.names)
      for (const Resource* r : n.languages) {
        // Each resource's data starts on an 8-byte boundary.
        size = alignUp(size, 8);
        dataOffsets.push_back(size);
        size += uint32_t(r->data.size());
      }

  // The vector is zero-filled, so the padding and every table field that is never set stay zero.
  std::vector<uint8_t> out(alignUp(size, 8), 0);
  auto table = [&](uint32_t at, size_t named, size_t numbered) {
    // Characteristics and time stamp stay zero: the bytes depend on nothing but the resources.
    set16(out, at + 12, uint32_t(named));
    set16(out, at + 14, uint32_t(numbered));
  };
  auto entry = [&](uint32_t tableAt, size_t i, const ResourceKey& k, uint32_t target) {
    const uint32_t at = tableAt + 16 + uint32_t(8 * i);
    // A named key stores the high bit together with the name's offset in the section; a numbered
    // key stores its id.
    set32(out, at, k.name.empty() ? k.id : (kHighBit | stringOffset(k.name)));
    set32(out, at + 4, target);
  };
  auto countNamed = [](const auto& nodes) {
    return size_t(std::count_if(nodes.begin(), nodes.end(), [](const auto& n) { return !n.key.name.empty(); }));
  };

  // These counts match the order of the entries because buildTree sorted named keys before
  // numbered ones.
  table(0, countNamed(types), types.size() - countNamed(types));
  size_t nameIndex = 0, leaf = 0;
  for (size_t ti = 0; ti < types.size(); ++ti) {
    const TypeNode& t = types[ti];
    entry(0, ti, t.key, kHighBit | typeTables[ti]);
    table(typeTables[ti], countNamed(t.names), t.names.size() - countNamed(t.names));
    // nameIndex and leaf keep counting across types, following the same order that filled
    // nameTables and dataOffsets.
    for (size_t ni = 0; ni < t.names.size(); ++ni, ++nameIndex) {
      const NameNode& n = t.names[ni];
      entry(typeTables[ti], ni, n.key, kHighBit | nameTables[nameIndex]);
      // Language tables hold numbered keys only, matching the reader, which refuses named
      // languages.
      table(nameTables[nameIndex], 0, n.languages.size());
      for (size_t li = 0; li < n.languages.size(); ++li, ++leaf) {
        const Resource* r = n.languages[li];
        const uint32_t dataEntry = dataEntries + uint32_t(16 * leaf);
        // A leaf's target has no high bit, because it is the offset of a data entry rather than of
        // a table.
        entry(nameTables[nameIndex], li, ResourceKey{r->language, {}}, dataEntry);
        // Data entries hold addresses, not offsets, so va is added. This is why the tree must
        // start exactly at the section's start.
        set32(out, dataEntry, va + dataOffsets[leaf]);
        set32(out, dataEntry + 4, uint32_t(r->data.size()));
        set32(out, dataEntry + 8, r->codePage);
        if (!r->data.empty()) memcpy(out.data() + dataOffsets[leaf], r->data.data(), r->data.size());
      }
    }
  }
  for (const auto& s : strings) {
    set16(out, s.second, uint32_t(s.first->size()));
    for (size_t i = 0; i < s.first->size(); ++i) set16(out, s.second + 2 + 2 * uint32_t(i), (*s.first)[i]);
  }
  return out;
}

}  // namespace

Result<std::vector<Resource>> readResources(const std::vector<uint8_t>& module) {
  const Result<Image> im = parseImage(module);
  if (!im) return Error{im.error()};
  const Result<const Section*> s = resourceSection(module, *im);
  if (!s) return Error{s.error()};
  return TreeReader(module, **s).read();
}

Result<> rewriteResources(std::vector<uint8_t>& module, const std::vector<Resource>& resources,
                          const RewriteOptions& options) {
  // module is read through m and replaced only at the very end, so every error leaves it
  // unchanged.
  const std::vector<uint8_t>& m = module;
  const Result<Image> parsed = parseImage(m);
  if (!parsed) return Error{parsed.error()};
  const Image& im = *parsed;
  const Result<const Section*> found = resourceSection(m, im);
  if (!found) return Error{found.error()};
  const Section rsrc = **found;

  // What may lie behind the resources: nothing, or the relocations alone.
  std::vector<const Section*> behind;
  for (const Section& s : im.sections)
    if (s.va > rsrc.va) behind.push_back(&s);
  const uint32_t relocRva = directoryRva(m, im, kDirRelocations);
  std::optional<Section> reloc;
  // The one section behind the resources counts as relocations only when the relocation directory
  // starts exactly at that section.
  if (behind.size() == 1 && relocRva != 0 && behind[0]->va == relocRva) {
    reloc = *behind[0];
  } else if (!behind.empty()) {
    return Error{u"its resources are not its last section, and what follows them is not only relocations"};
  }
  // Every other section's raw data must end before the resources' raw data starts, because
  // everything from there on is rebuilt. A resource section without raw data puts that limit at
  // the end of the file.
  const uint32_t dataStart = rsrc.rawSize ? rsrc.rawPointer : uint32_t(m.size());
  for (const Section& s : im.sections) {
    if (s.header == rsrc.header || (reloc && s.header == reloc->header) || s.rawSize == 0) continue;
    if (s.rawPointer + s.rawSize > dataStart)
      return Error{u"another section's data lies behind its resources in the file"};
  }
  // The resources' raw data, followed directly by the relocations' raw data, must reach exactly
  // the end of the file; a security directory or any trailing bytes refuse the rewrite.
  uint32_t end = rsrc.rawPointer + rsrc.rawSize;
  if (reloc && reloc->rawSize) {
    if (reloc->rawPointer != end) return Error{u"its relocations do not follow its resources in the file"};
    end += reloc->rawSize;
  }
  if (directoryRva(m, im, kDirSecurity) != 0 || end != m.size())
    return Error{u"it carries data behind its sections (a signature or an appended archive)"};
  if (get32(m, im.fileHeader + 8) != 0) return Error{u"it carries a symbol table"};
  // Every directory other than resources, relocations and security must lie below the resource
  // section, because the addresses from there on are reassigned.
  for (unsigned i = 0; i < im.directoryCount; ++i) {
    if (i == kDirResources || i == kDirRelocations || i == kDirSecurity) continue;
    const uint32_t rva = directoryRva(m, im, i);
    if (rva != 0 && directorySize(m, im, i) != 0 && rva >= rsrc.va)
      return Error{u"other data of the image lies inside or behind its resources"};
  }
  // The relocation directory must fit inside its section, whose size is kept when the section
  // moves.
  if (reloc && directorySize(m, im, kDirRelocations) > reloc->virtualSize)
    return Error{u"its relocations are larger than their section"};
  // Zero alignments are refused here, because alignUp would otherwise return its input unchanged.
  if (rsrc.rawPointer == 0 || im.fileAlignment == 0 || im.sectionAlignment == 0)
    return Error{u"its resource section has no data in the file"};

  const std::vector<uint8_t> tree = writeTree(resources, rsrc.va);
  // The tree's raw size is rounded up to the file alignment: a 0x1234-byte tree with 0x200
  // alignment takes 0x1400 bytes, zero-padded.
  const uint32_t treeRaw = alignUp(uint32_t(tree.size()), im.fileAlignment);
  std::vector<uint8_t> out(m.begin(), m.begin() + rsrc.rawPointer);
  out.insert(out.end(), tree.begin(), tree.end());
  out.resize(size_t(rsrc.rawPointer) + treeRaw, 0);
  // The virtual size becomes the exact tree size and the raw size the padded one; the resource
  // directory's size is set to the exact size as well.
  set32(out, rsrc.header + 8, uint32_t(tree.size()));
  set32(out, rsrc.header + 16, treeRaw);
  set32(out, im.directories + kDirResources * 8 + 4, uint32_t(tree.size()));
  // When the resource section is flagged as initialized data, the header's total for that data
  // changes by the same amount as the section's raw size.
  int64_t initializedDelta = (rsrc.characteristics & kInitializedData) ? int64_t(treeRaw) - rsrc.rawSize : 0;
  uint32_t imageEnd = rsrc.va + uint32_t(tree.size());
  if (reloc) {
    // The relocations move to the first section-aligned address after the new tree, and their raw
    // bytes follow the tree in the file unchanged. Their section header and the relocation
    // directory's address are updated to match.
    const uint32_t va = alignUp(imageEnd, im.sectionAlignment);
    const uint32_t pointer = uint32_t(out.size());
    out.insert(out.end(), m.begin() + reloc->rawPointer, m.begin() + reloc->rawPointer + reloc->rawSize);
    set32(out, reloc->header + 12, va);
    set32(out, reloc->header + 20, reloc->rawSize ? pointer : 0);
    set32(out, im.directories + kDirRelocations * 8, va);
    // imageEnd takes the larger of the two sizes, as virtualEnd does; SizeOfImage is set to its
    // aligned value.
    imageEnd = va + std::max(reloc->virtualSize, reloc->rawSize);
  }
  set32(out, im.optional + 56, alignUp(imageEnd, im.sectionAlignment));  // SizeOfImage
  const uint32_t initialized = get32(out, im.optional + 8);
  set32(out, im.optional + 8, uint32_t(int64_t(initialized) + initializedDelta));
  // The checksum would cover the archive appended later; zero says "not computed", which the
  // loader accepts for programs.
  set32(out, im.optional + 64, 0);
  // The timestamp is only ever lowered to the clamp value, never raised.
  if (options.clampTimestamp && get32(out, im.fileHeader + 4) > *options.clampTimestamp)
    set32(out, im.fileHeader + 4, *options.clampTimestamp);
  module = std::move(out);
  return {};
}

}  // namespace qh::builder::deploy
