// Field operations on the line formats of both programs (project file, settings, setup.ini,
// list lines). Positions are 1-based UTF-16 code units. textsep, textsep2 and textsepBE match
// separators exactly; the others fold only the ASCII letters A..Z. None of them fails: an index
// beyond the fields gives the last field, a missing separator leaves the text whole.
#pragma once

#include "base/text.h"

namespace qh {

// Field `point` (counting from 0); with cutOffToNext false, that field and all after it.
text textsep(text stText, int point, text_view seperator, bool cutOffToNext);
// `stop` consecutive fields starting at field `point`, with the separators between them.
text textsep2(text stText, int point, int stop, text_view seperator);
// Skips `point` fields by `seperator1`, then ends at the `stop`-th occurrence of `seperator2`.
text textsepBE(text stText, int point, int stop, text_view seperator1, text_view seperator2);
// Removes every occurrence (and occurrences that removals form), scanning right to left.
text remFromStr(text stText, text_view seperator);
// Leaves out every span from `seperator1` up to and including the next `seperator2`.
text remFromStrBE(text_view stText, text_view seperator1, text_view seperator2);
text replaceStr(text stText, text_view seperator, text_view repWith);
int CountStr(text_view stText, text_view seperator);
bool CompareLeft(text_view stText, text_view seperator);
// `lines` times line feed then carriage return (in that order).
text newLine(int lines);

}  // namespace qh
