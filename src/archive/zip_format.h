// The ZIP records the writer and reader share (PKWARE application note, sections 4.3 and 4.5).
//
//   [local header 1][data 1] ... [local header n][data n]
//   [central header 1] ... [central header n]
//   [ZIP64 end record][ZIP64 locator]     only when a count, size or offset needs 64 bits
//   [end of central directory]
//
// All numbers are little-endian. A 32-bit field that holds 0xFFFFFFFF (16-bit: 0xFFFF) says "the
// value is in the ZIP64 extra field / ZIP64 end record".
#pragma once

#include <cstdint>
#include <string>

namespace qh::zip::format {

constexpr uint32_t kLocalSig = 0x04034b50;
constexpr uint32_t kCentralSig = 0x02014b50;
constexpr uint32_t kEndSig = 0x06054b50;
constexpr uint32_t kZip64EndSig = 0x06064b50;
constexpr uint32_t kZip64LocatorSig = 0x07064b50;
constexpr uint32_t kDescriptorSig = 0x08074b50;

constexpr size_t kLocalSize = 30;
constexpr size_t kCentralSize = 46;
constexpr size_t kEndSize = 22;
constexpr size_t kZip64EndSize = 56;
constexpr size_t kZip64LocatorSize = 20;

constexpr uint16_t kExtraZip64 = 0x0001;
constexpr uint16_t kExtraUnicodePath = 0x7075;  // Info-ZIP: UTF-8 name beside a legacy one

constexpr uint16_t kFlagEncrypted = 0x0001;
constexpr uint16_t kFlagDescriptor = 0x0008;
constexpr uint16_t kFlagUtf8 = 0x0800;

constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflate = 8;

constexpr uint16_t kVersionDeflate = 20;  // 2.0: Deflate
constexpr uint16_t kVersionZip64 = 45;    // 4.5: ZIP64 records
constexpr uint16_t kVersionMadeBy = 63;   // 6.3: UTF-8 names

constexpr uint32_t kMax32 = 0xFFFFFFFFu;
constexpr uint16_t kMax16 = 0xFFFF;

inline void put16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xFF));
  out.push_back(char(v >> 8));
}
inline void put32(std::string& out, uint32_t v) {
  put16(out, uint16_t(v & 0xFFFF));
  put16(out, uint16_t(v >> 16));
}
inline void put64(std::string& out, uint64_t v) {
  put32(out, uint32_t(v & 0xFFFFFFFFu));
  put32(out, uint32_t(v >> 32));
}
inline void set32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = char((v >> (8 * i)) & 0xFF);
}

inline uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) { return uint32_t(get16(p)) | (uint32_t(get16(p + 2)) << 16); }
inline uint64_t get64(const unsigned char* p) { return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32); }

}  // namespace qh::zip::format
