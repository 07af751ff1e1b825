#include "shared/text_fields.h"

namespace qh {
namespace {

// Does `sep` occur at 0-based index `i` of `s`, wholly inside it?
bool occursExact(text_view s, size_t i, text_view sep) {
  return !sep.empty() && i + sep.size() <= s.size() && s.compare(i, sep.size(), sep) == 0;
}

bool occursNoCase(text_view s, size_t i, text_view sep) {
  if (sep.empty() || i + sep.size() > s.size()) return false;
  for (size_t k = 0; k < sep.size(); ++k)
    if (asciiLower(s[i + k]) != asciiLower(sep[k])) return false;
  return true;
}

// Drops `point` leading fields: the text then begins with field `point` (or is the last field).
text skipFields(text s, int point, text_view sep) {
  if (sep.empty()) return s;
  for (int n = 0; n < point; ++n) {
    size_t at = s.find(sep);
    if (at == text::npos) break;
    s.erase(0, at + sep.size());
  }
  return s;
}

// Walks positions left to right counting occurrences of `sep`; the text is cut before the
// position where the count reaches `stop`.
text cutAtCount(text s, int stop, text_view sep) {
  const size_t length = s.size();
  int counter = 0;
  for (size_t p = 0; p < length; ++p) {
    if (p >= s.size()) break;  // a cut was made: later positions lie beyond the text
    if (occursExact(s, p, sep)) ++counter;
    if (counter == stop) s.resize(p);
  }
  return s;
}

}  // namespace

text textsep(text stText, int point, text_view seperator, bool cutOffToNext) {
  text s = skipFields(std::move(stText), point, seperator);
  if (!cutOffToNext) return s;
  // Right to left, each occurrence still inside the text cuts it; for a self-overlapping
  // separator this keeps the text before the occurrence found last in this scan.
  for (size_t p = s.size(); p-- > 0;)
    if (occursExact(s, p, seperator)) s.resize(p);
  return s;
}

text textsep2(text stText, int point, int stop, text_view seperator) {
  return cutAtCount(skipFields(std::move(stText), point, seperator), stop, seperator);
}

text textsepBE(text stText, int point, int stop, text_view seperator1, text_view seperator2) {
  return cutAtCount(skipFields(std::move(stText), point, seperator1), stop, seperator2);
}

text remFromStr(text stText, text_view seperator) {
  for (size_t p = stText.size(); p-- > 0;)
    if (occursNoCase(stText, p, seperator)) stText.erase(p, seperator.size());
  return stText;
}

text replaceStr(text stText, text_view seperator, text_view repWith) {
  for (size_t p = stText.size(); p-- > 0;)
    if (occursNoCase(stText, p, seperator)) stText.replace(p, seperator.size(), repWith);
  return stText;
}

text remFromStrBE(text_view stText, text_view seperator1, text_view seperator2) {
  text out;
  bool keeping = true;
  for (size_t p = 0; p < stText.size(); ++p) {
    if (occursNoCase(stText, p, seperator1)) keeping = false;
    if (keeping) out.push_back(stText[p]);
    if (occursNoCase(stText, p, seperator2)) {
      keeping = true;
      p += seperator2.size() - 1;
    }
  }
  return out;
}

int CountStr(text_view stText, text_view seperator) {
  int n = 0;
  for (size_t p = 0; p < stText.size(); ++p)
    if (occursNoCase(stText, p, seperator)) ++n;
  return n;
}

bool CompareLeft(text_view stText, text_view seperator) { return occursNoCase(stText, 0, seperator); }

text newLine(int lines) {
  text out;
  for (int i = 0; i < lines; ++i) out += u"\n\r";
  return out;
}

}  // namespace qh
