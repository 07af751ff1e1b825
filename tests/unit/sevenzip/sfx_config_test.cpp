// The self-extractor's rules over its own bytes: where the configuration block and the archive
// are, what the block says, where the program image ends, and which entry names may be written.
#include <gtest/gtest.h>

#include <string>

#include "tools/sfx/sfx_config.h"

using namespace qh::sfx;

namespace {

// Views a string's bytes as unsigned bytes; the pointer lives only as long as the string.
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Given an explicit length of six. Its offset in the data is what findBlock must report as the
// archive start.
const std::string kSignature = std::string("7z\xBC\xAF\x27\x1C", 6);

}  // namespace

// Junk before ";!@Install@!UTF-8!" is skipped. The block runs from just after that marker to just
// before ";!@InstallEnd@!", here [22, 38), and the archive starts at 55.
TEST(SfxBlock, FindsBlockAndArchiveBehindIt) {
  std::string data = "junk;!@Install@!UTF-8!\r\nTitle=\"Demo\"\r\n;!@InstallEnd@!\r\n" + kSignature + "rest";
  Span block;
  size_t archive = 0;
  ASSERT_TRUE(findBlock(bytes(data), data.size(), &block, &archive));
  EXPECT_EQ("\r\nTitle=\"Demo\"\r\n", data.substr(block.begin, block.end - block.begin));
  EXPECT_EQ(data.find(kSignature), archive);
}

// A start marker without its leading ";" does not count, and a signature found only before the
// block is no archive.
TEST(SfxBlock, MissingPiecesAreNotFound) {
  struct Case {
    const char* label;
    std::string data;
  } cases[] = {
      {"no start marker", "!@Install@!UTF-8!\r\n;!@InstallEnd@!\r\n" + kSignature},
      {"no end marker", ";!@Install@!UTF-8!\r\nTitle=\"x\"\r\n" + kSignature},
      {"no archive", ";!@Install@!UTF-8!\r\n;!@InstallEnd@!\r\n"},
      {"archive before the block", kSignature + ";!@Install@!UTF-8!\r\n;!@InstallEnd@!\r\n"},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Span block;
    size_t archive;
    EXPECT_FALSE(findBlock(bytes(c.data), c.data.size(), &block, &archive));
  }
}

// Blanks around the key and "=" are allowed, \" inside quotes is a quote, non-ASCII bytes pass
// unchanged and LF alone ends a line. An unclosed quote means not found.
TEST(SfxBlock, ValuesAreReadWithQuotesAndEscapes) {
  std::string block =
      "\r\n  Title = \"Demo \\\"Suite\\\" \xC3\xA4\"\r\nRunProgram=\"setup.exe /s\"\nRunProgramX=\"no\"\r\n"
      "Broken=\"unterminated\r\nEmpty=\"\"\r\n";
  struct Case {
    const char* key;
    bool found;
    const char* value;
  } cases[] = {
      {"Title", true, "Demo \"Suite\" \xC3\xA4"},
      {"RunProgram", true, "setup.exe /s"},
      {"Empty", true, ""},
      {"Broken", false, ""},
      {"Missing", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    char out[64] = "unchanged";
    ASSERT_EQ(c.found, configValue(bytes(block), block.size(), c.key, out, sizeof out));
    if (c.found) {
      EXPECT_STREQ(c.value, out);
    }
  }
  // "setup.exe /s" needs 13 bytes with its terminator, so a 4-byte buffer gives false.
  char small[4];
  EXPECT_FALSE(configValue(bytes(block), block.size(), "RunProgram", small, sizeof small));
}

// The end is the largest raw pointer plus raw size over the section table: max(0x400 + 0x1000,
// 0x1400 + 0x200) = 0x1600.
TEST(SfxBlock, ImageEndIsTheLastSectionEnd) {
  std::string pe(0x200, '\0');
  pe[0] = 'M';
  pe[1] = 'Z';
  pe[0x3C] = char(0x80);
  pe.replace(0x80, 4, std::string("PE\0\0", 4));
  pe[0x80 + 6] = 2;      // two sections
  pe[0x80 + 20] = 0x10;  // optional header of 16 bytes
  // Writes SizeOfRawData at +16 and PointerToRawData at +20 of a 40-byte section header,
  // little-endian.
  auto section = [&](size_t at, uint32_t rawSize, uint32_t rawPointer) {
    for (int i = 0; i < 4; ++i) {
      pe[at + 16 + i] = char(rawSize >> (8 * i));
      pe[at + 20 + i] = char(rawPointer >> (8 * i));
    }
  };
  size_t table = 0x80 + 24 + 0x10;
  section(table, 0x1000, 0x400);
  section(table + 40, 0x200, 0x1400);
  EXPECT_EQ(0x1600u, imageEnd(bytes(pe), pe.size()));
  EXPECT_EQ(0u, imageEnd(bytes(std::string("not a program")), 13));
  // Cut right after the first raw size, losing its raw pointer and the whole second header.
  std::string cut = pe.substr(0, table + 20);
  EXPECT_EQ(0u, imageEnd(bytes(cut), cut.size()));
}

// A signature lies behind the archive; its place is in the security entry (the fifth) of the
// optional header's data directories, whose start depends on PE32 or PE32+.
TEST(SfxBlock, CertificateTableComesFromTheSecurityDirectory) {
  struct Case {
    const char* label;
    uint16_t magic;
    uint32_t offset, length;
    uint64_t expected;
  } cases[] = {
      {"PE32 signed", 0x10b, 0x9000, 0x600, 0x9000},
      {"PE32+ signed", 0x20b, 0x9000, 0x600, 0x9000},
      {"PE32 unsigned", 0x10b, 0, 0, 0},
      {"unknown optional header", 0x107, 0x9000, 0x600, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Data directories follow 96 bytes in PE32 and 112 in PE32+; the directory count is the last
    // four of those bytes.
    const size_t fixed = c.magic == 0x20b ? 112 : 96;
    const size_t optionalSize = fixed + 16 * 8;
    std::string pe(0x400, '\0');
    pe[0] = 'M';
    pe[1] = 'Z';
    pe[0x3C] = char(0x80);
    pe.replace(0x80, 4, std::string("PE\0\0", 4));
    pe[0x80 + 20] = char(optionalSize);
    const size_t optional = 0x80 + 24;
    pe[optional] = char(c.magic);
    pe[optional + 1] = char(c.magic >> 8);
    pe[optional + fixed - 4] = 16;  // number of directories
    // The security entry is index 4, so its offset sits at +32 and its length at +36.
    for (int i = 0; i < 4; ++i) {
      pe[optional + fixed + 32 + i] = char(c.offset >> (8 * i));
      pe[optional + fixed + 36 + i] = char(c.length >> (8 * i));
    }
    EXPECT_EQ(c.expected, certificateTable(bytes(pe), pe.size()));
  }
  EXPECT_EQ(0u, certificateTable(bytes(std::string("not a program")), 13));
}
