/*
 * A DLGTEMPLATEEX is built in a vector of 16-bit words. The constructor writes the header and
 * font, and each add appends one DLGITEMTEMPLATEEX and rewrites the item count stored at countAt_
 * in the header. Every control helper forwards to add with its window class and styles. get points
 * into data_, so the pointer holds only until a later add grows the vector.
 */
#include "platform/win32/dialog_template.h"

namespace qh::win32 {

// The extended template: a header, then one item per control, each on a DWORD boundary.
DialogTemplate::DialogTemplate(const std::wstring& caption, int width, int height, DWORD extraStyle) {
  // DS_SETFONT requires the font fields written after the caption; DS_SHELLFONT with "MS Shell
  // Dlg" gives the shell's dialog font.
  const DWORD style = DS_SETFONT | DS_SHELLFONT | DS_MODALFRAME | DS_CENTER | WS_POPUP | WS_CAPTION | WS_SYSMENU |
                      extraStyle;
  word(1);       // dlgVer
  word(0xFFFF);  // signature
  dword(0);      // helpID
  dword(0);      // exStyle
  dword(style);
  countAt_ = data_.size();
  word(0);  // cDlgItems, set as controls are added
  // x and y of the dialog, left at zero because DS_CENTER places it.
  word(0);
  word(0);
  word(WORD(width));
  word(WORD(height));
  word(0);  // no menu
  word(0);  // the standard dialog class
  string(caption);
  word(8);    // point size
  word(400);  // weight
  word(0);    // italic and character set
  string(L"MS Shell Dlg");
}

void DialogTemplate::word(WORD w) { data_.push_back(w); }

void DialogTemplate::dword(DWORD d) {
  data_.push_back(LOWORD(d));
  data_.push_back(HIWORD(d));
}

void DialogTemplate::string(const std::wstring& s) {
  for (wchar_t c : s) data_.push_back(WORD(c));
  data_.push_back(0);
}

void DialogTemplate::align() {
  // data_ counts WORDs, so an odd count would leave the next item two bytes off a DWORD boundary;
  // 25 words pad to 26.
  if (data_.size() % 2) data_.push_back(0);
}

void DialogTemplate::add(const wchar_t* windowClass, const std::wstring& text, int id, int x, int y, int width,
                         int height, DWORD style, DWORD exStyle) {
  align();
  dword(0);  // helpID
  dword(exStyle);
  dword(WS_CHILD | WS_VISIBLE | style);
  word(WORD(x));
  word(WORD(y));
  word(WORD(width));
  word(WORD(height));
  dword(DWORD(id));
  string(windowClass);
  string(text);
  word(0);  // no creation data
  data_[countAt_] = ++count_;
}

void DialogTemplate::label(const std::wstring& text, int id, int x, int y, int width, int height) {
  add(L"STATIC", text, id, x, y, width, height, SS_LEFT | SS_NOPREFIX);
}

void DialogTemplate::edit(int id, int x, int y, int width, int height, DWORD style) {
  add(L"EDIT", L"", id, x, y, width, height, ES_AUTOHSCROLL | WS_TABSTOP | style, WS_EX_CLIENTEDGE);
}

void DialogTemplate::button(const std::wstring& text, int id, int x, int y, int width, int height, bool isDefault) {
  add(L"BUTTON", text, id, x, y, width, height, (isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP);
}

void DialogTemplate::check(const std::wstring& text, int id, int x, int y, int width, int height) {
  add(L"BUTTON", text, id, x, y, width, height, BS_AUTOCHECKBOX | WS_TABSTOP);
}

void DialogTemplate::radio(const std::wstring& text, int id, int x, int y, int width, bool first, int height) {
  add(L"BUTTON", text, id, x, y, width, height, BS_AUTORADIOBUTTON | (first ? WS_GROUP | WS_TABSTOP : 0));
}

void DialogTemplate::group(const std::wstring& text, int id, int x, int y, int width, int height) {
  add(L"BUTTON", text, id, x, y, width, height, BS_GROUPBOX);
}

void DialogTemplate::dropDown(int id, int x, int y, int width, bool editable, int listHeight) {
  // For a combo box the height given is that of the dropped list, not of the closed box.
  add(L"COMBOBOX", L"", id, x, y, width, listHeight,
      (editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP);
}

const DLGTEMPLATE* DialogTemplate::get() { return reinterpret_cast<const DLGTEMPLATE*>(data_.data()); }

}  // namespace qh::win32
