/*
 * Turns a file's bytes into lines and back. decodeText reads UTF-8 when the bytes begin with its
 * mark or, if asked, when they are valid UTF-8 with some non-ASCII byte, and ANSI otherwise.
 * encodeText writes ANSI when the text survives the trip through it, else UTF-8 with a mark.
 * readTextFile and writeTextFile chain these with splitLines, joinLines and the Os file calls.
 */
#include "shared/text_file.h"

namespace qh {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

bool hasNonAscii(std::string_view bytes) {
  for (unsigned char b : bytes)
    if (b >= 0x80) return true;
  return false;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const unsigned char c = bytes[i];
    // A `more` of 4 marks a byte that cannot start a sequence: a continuation byte (0x80 to 0xBF)
    // or a lead byte from 0xF8 up.
    const size_t more = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : 4;
    if (more == 4 || c == 0xC0 || c == 0xC1 || c > 0xF4) return false;
    // A sequence cut short by the end fails: "\xC3" alone has i + 1 >= 1.
    if (i + more >= bytes.size() && more > 0) return false;
    for (size_t k = 1; k <= more; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += more + 1;
  }
  return true;
}

// A character that the ANSI code page replaces does not come back unchanged, so the text does not
// fit.
bool fitsAnsi(text_view s) { return fromAnsi(toAnsi(s)) == s; }

text decodeText(std::string_view bytes, Utf8Detection detection, TextEncoding* encoding) {
  TextEncoding how = TextEncoding::Ansi;
  text all;
  if (bytes.substr(0, kUtf8Mark.size()) == kUtf8Mark) {
    how = TextEncoding::Utf8Mark;
    all = fromUtf8(bytes.substr(kUtf8Mark.size()));
  } else if (detection == Utf8Detection::MarkOrBytes && hasNonAscii(bytes) && isValidUtf8(bytes)) {
    how = TextEncoding::Utf8;
    all = fromUtf8(bytes);
  } else {
    all = fromAnsi(bytes);
  }
  if (encoding) *encoding = how;
  return all;
}

std::string encodeText(text_view all) {
  if (fitsAnsi(all)) return toAnsi(all);
  return std::string(kUtf8Mark) + toUtf8(all);
}

std::vector<text> splitLines(text_view all) {
  std::vector<text> lines;
  text line;
  for (size_t i = 0; i < all.size(); ++i) {
    char16_t c = all[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF is one break, and a lone CR or LF is one break each: "a\n\nb" gives "a", "", "b".
      if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  // A text that ends in a break gives no empty last line: "a\r\n" gives just "a".
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

text joinLines(const std::vector<text>& lines) {
  text all;
  for (const auto& l : lines) {
    all += l;
    // Every line, the last one included, ends in CR LF, so splitLines gives back the same lines as
    // long as none of them holds a CR or LF.
    all += u"\r\n";
  }
  return all;
}

Result<std::vector<text>> readTextFile(Os& os, const text& path, Utf8Detection detection, TextEncoding* encoding) {
  const Result<std::string> bytes = os.readFile(path);
  if (!bytes) return Error{bytes.error()};
  return splitLines(decodeText(*bytes, detection, encoding));
}

Result<> writeTextFile(Os& os, const text& path, const std::vector<text>& lines) {
  return os.writeFile(path, encodeText(joinLines(lines)));
}

}  // namespace qh
