// A small but real program image with a manifest resource, standing in for the self-extractor
// module where a test deploys without the Windows build, and a one-image icon file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "builder/deploy/pe_resources.h"

namespace qh::test {

inline std::string moduleFixture() {
  std::vector<uint8_t> m(0x600, 0);
  auto put16 = [&](size_t at, uint32_t v) { m[at] = uint8_t(v), m[at + 1] = uint8_t(v >> 8); };
  auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
  m[0] = 'M', m[1] = 'Z';
  put32(0x3C, 0x40);
  m[0x40] = 'P', m[0x41] = 'E';
  put16(0x44, 0x14C);       // i386
  put16(0x46, 2);           // sections
  put32(0x48, 0x60000000);  // time stamp
  put16(0x54, 0xE0);        // optional header size
  put16(0x56, 0x0102);      // executable, 32-bit
  const size_t o = 0x58;
  put16(o, 0x10B);
  put32(o + 16, 0x1000);    // entry point
  put32(o + 28, 0x400000);  // image base
  put32(o + 32, 0x1000);
  put32(o + 36, 0x200);
  put16(o + 48, 4);         // subsystem version
  put32(o + 56, 0x3000);    // size of image
  put32(o + 60, 0x200);     // size of headers
  put16(o + 68, 2);         // GUI
  put32(o + 92, 16);
  put32(o + 96 + 16, 0x2000);  // resources
  put32(o + 96 + 20, 16);
  const size_t s = o + 0xE0;
  const char* names[] = {".text", ".rsrc"};
  for (int i = 0; i < 2; ++i) {
    for (int c = 0; names[i][c]; ++c) m[s + 40 * i + c] = uint8_t(names[i][c]);
    put32(s + 40 * i + 8, 0x10);
    put32(s + 40 * i + 12, 0x1000 * (i + 1));
    put32(s + 40 * i + 16, 0x200);
    put32(s + 40 * i + 20, 0x200 * (i + 1));
    put32(s + 40 * i + 36, i == 0 ? 0x60000020 : 0x40000040);
  }
  m[0x200] = 0xC3;  // ret
  builder::deploy::Resource manifest;
  manifest.type.id = builder::deploy::kRtManifest;
  manifest.name.id = 1;
  manifest.language = 0x409;
  const std::string xml = "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\"/>";
  manifest.data.assign(xml.begin(), xml.end());
  (void)builder::deploy::rewriteResources(m, {manifest}, {});
  return std::string(m.begin(), m.end());
}

// One 16x16 image of 32 bits.
inline std::string iconFixture() {
  std::string image(40 + 16 * 16 * 4 + 16 * 4, '\0');
  const uint8_t header[] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 32, 0};
  image.replace(0, sizeof header, reinterpret_cast<const char*>(header), sizeof header);
  std::string ico("\0\0\1\0\1\0", 6);
  const uint32_t size = uint32_t(image.size()), offset = 22;
  const uint8_t entry[] = {16, 16, 0, 0, 1, 0, 32, 0, uint8_t(size), uint8_t(size >> 8), 0, 0, uint8_t(offset), 0, 0, 0};
  ico.append(reinterpret_cast<const char*>(entry), sizeof entry);
  return ico + image;
}

}  // namespace qh::test
