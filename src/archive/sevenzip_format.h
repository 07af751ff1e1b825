// The 7z container's fixed parts, shared by the reader and the writer:
//
//   signature header (32 bytes)  7z BC AF 27 1C, version 0.4, CRC of the next 20 bytes,
//                                offset and size of the header (from byte 32), CRC of the header
//   packed streams               the folders' compressed data, back to back
//   header                       property records (ids below) with 7z numbers; either the plain
//                                header (kHeader) or a description of a packed stream that
//                                decodes to it (kEncodedHeader)
#pragma once

#include <cstddef>
#include <cstdint>

namespace qh::sevenzip {

inline constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
inline constexpr unsigned kSignatureHeaderSize = 32;

// Record ids inside the header.
enum : uint8_t {
  kEnd = 0x00,
  kHeader = 0x01,
  kArchiveProperties = 0x02,
  kAdditionalStreamsInfo = 0x03,
  kMainStreamsInfo = 0x04,
  kFilesInfo = 0x05,
  kPackInfo = 0x06,
  kUnpackInfo = 0x07,
  kSubStreamsInfo = 0x08,
  kSize = 0x09,
  kCrc = 0x0A,
  kFolder = 0x0B,
  kCodersUnpackSize = 0x0C,
  kNumUnpackStream = 0x0D,
  kEmptyStream = 0x0E,
  kEmptyFile = 0x0F,
  kAnti = 0x10,
  kName = 0x11,
  kCTime = 0x12,
  kATime = 0x13,
  kMTime = 0x14,
  kWinAttributes = 0x15,
  kComment = 0x16,
  kEncodedHeader = 0x17,
  kStartPos = 0x18,
  kDummy = 0x19,
};

// Method ids, big-endian as they are stored.
inline constexpr uint64_t kMethodCopy = 0x00;
inline constexpr uint64_t kMethodLzma = 0x030101;
inline constexpr uint64_t kMethodLzma2 = 0x21;
inline constexpr uint64_t kMethodBcj = 0x03030103;
inline constexpr uint64_t kMethodBcjShort = 0x04;

// Windows file attributes the archives carry.
inline constexpr uint32_t kAttributeDirectory = 0x10;
inline constexpr uint32_t kAttributeArchive = 0x20;
// Set when the high 16 bits hold POSIX mode bits (how 7-Zip keeps them on Linux).
inline constexpr uint32_t kAttributeUnixExtension = 0x8000;

uint32_t crc32(uint32_t crc, const void* data, size_t size);
inline uint32_t crc32(const void* data, size_t size) { return crc32(0, data, size); }

}  // namespace qh::sevenzip
