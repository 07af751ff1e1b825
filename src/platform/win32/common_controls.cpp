#include "platform/win32/common_controls.h"

#include "platform/win32/dll_search.h"

namespace qh::comctl32 {
namespace {

// Loaded once by the window thread and kept for the life of the process, as an import would be.
HMODULE library() {
  static HMODULE dll = nullptr;
  if (!dll) dll = loadSystemDll(L"comctl32.dll");
  return dll;
}

// The library's entry `name` as the pointer type `Fn`; each caller names the SDK's declaration
// through decltype, so the type (calling convention included) is the SDK's, and no reference to
// the import is made.
template <typename Fn>
Fn entry(const char* name) {
  return systemProc<Fn>(library(), name);
}

}  // namespace

bool InitCommonControlsEx(const INITCOMMONCONTROLSEX* controls) {
  auto init = entry<decltype(&::InitCommonControlsEx)>("InitCommonControlsEx");
  return init && init(controls);
}

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow) {
  auto create = entry<decltype(&::ImageList_Create)>("ImageList_Create");
  return create ? create(cx, cy, flags, initial, grow) : nullptr;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  auto destroy = entry<decltype(&::ImageList_Destroy)>("ImageList_Destroy");
  return destroy && destroy(list);
}

HICON ImageList_GetIcon(HIMAGELIST list, int index, UINT flags) {
  auto get = entry<decltype(&::ImageList_GetIcon)>("ImageList_GetIcon");
  return get ? get(list, index, flags) : nullptr;
}

int ImageList_ReplaceIcon(HIMAGELIST list, int index, HICON icon) {
  auto replace = entry<decltype(&::ImageList_ReplaceIcon)>("ImageList_ReplaceIcon");
  return replace ? replace(list, index, icon) : -1;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP picture, COLORREF mask) {
  auto add = entry<decltype(&::ImageList_AddMasked)>("ImageList_AddMasked");
  return add ? add(list, picture, mask) : -1;
}

}  // namespace qh::comctl32
