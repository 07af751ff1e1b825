// Dialog templates built in memory, in dialog units. A dialog made from one scales with the
// dialog font, and so with the system's DPI, as a template from a resource file does; building it
// in code keeps each dialog whole in its own source file and needs no resources in the program
// that links the views.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qh::win32 {

class DialogTemplate {
 public:
  // A fixed dialog with a caption and a close box, in the shell's dialog font.
  DialogTemplate(const std::wstring& caption, int width, int height, DWORD extraStyle = 0);

  // A control of a window class named by text ("BUTTON", "EDIT", WC_TABCONTROLW ...). Every
  // control is a visible child; `style` adds the rest.
  void add(const wchar_t* windowClass, const std::wstring& text, int id, int x, int y, int width, int height,
           DWORD style, DWORD exStyle = 0);
  // The common kinds.
  void label(const std::wstring& text, int id, int x, int y, int width, int height = 8);
  void edit(int id, int x, int y, int width, int height = 12, DWORD style = 0);
  void button(const std::wstring& text, int id, int x, int y, int width, int height = 14, bool isDefault = false);
  void check(const std::wstring& text, int id, int x, int y, int width, int height = 10);
  // `first` starts a group of exclusive choices.
  void radio(const std::wstring& text, int id, int x, int y, int width, bool first, int height = 10);
  void group(const std::wstring& text, int id, int x, int y, int width, int height);
  void dropDown(int id, int x, int y, int width, bool editable, int listHeight = 60);

  const DLGTEMPLATE* get();

 private:
  void align();
  void word(WORD w);
  void dword(DWORD d);
  void string(const std::wstring& s);

  std::vector<WORD> data_;
  size_t countAt_ = 0;
  WORD count_ = 0;
};

}  // namespace qh::win32
