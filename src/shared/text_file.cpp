#include "shared/text_file.h"

namespace qh {

std::vector<text> splitLines(text_view all) {
  std::vector<text> lines;
  text line;
  for (size_t i = 0; i < all.size(); ++i) {
    char16_t c = all[i];
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

text joinLines(const std::vector<text>& lines) {
  text all;
  for (const auto& l : lines) {
    all += l;
    all += u"\r\n";
  }
  return all;
}

bool readTextFile(Os& os, const text& path, std::vector<text>& lines) {
  std::string bytes;
  if (!os.readFile(path, bytes)) return false;
  lines = splitLines(fromAnsi(bytes));
  return true;
}

bool writeTextFile(Os& os, const text& path, const std::vector<text>& lines) {
  return os.writeFile(path, toAnsi(joinLines(lines)));
}

}  // namespace qh
