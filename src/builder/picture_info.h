// Just enough of the picture formats the logo and icon previews show (.jpg, .jpeg, .bmp, .ico,
// .png) to tell whether a file is such a picture and how large it is. The Win32 view decodes
// the pixels itself; the model only needs the answer "loadable, and this size".
#pragma once

#include <optional>
#include <string_view>

#include "base/text.h"

namespace qh::builder {

struct PictureSize {
  int width = 0;
  int height = 0;
  bool operator==(const PictureSize&) const = default;
};

// Nothing when the name has none of the five extensions or the bytes are no picture.
std::optional<PictureSize> pictureSize(text_view fileName, std::string_view bytes);

// The previews are at most 43 pixels high; a taller picture keeps its proportions.
inline constexpr int kPreviewHeight = 43;
PictureSize previewSize(PictureSize picture);

}  // namespace qh::builder
