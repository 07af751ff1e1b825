// The text type of both programs: UTF-16 code units, positions counted from 1 where the
// line formats speak of positions. Conversions to UTF-8 (Linux paths, archive names) and,
// on Windows, to wchar_t (which is 16 bits there, so the conversion is a copy).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The members of the text type that are heavy or used everywhere are compiled once, in
// text.cpp, instead of in each file that uses them: at -Os the compiler inlines such members
// into their callers file by file, which costs setup.exe several kilobytes. Only members are
// listed, not the whole class: an explicit instantiation of the class would bring in every
// member, used or not (on PE the unwind tables keep each function alive). Members missing
// here are instantiated where used, as before.
#define QH_TEXT_MEMBERS(KIND)                                                                                  \
  KIND void std::u16string::_M_assign(const std::u16string&);                                                  \
  KIND void std::u16string::_M_construct(size_type, char16_t);                                                 \
  KIND std::u16string::pointer std::u16string::_M_create(size_type&, size_type);                               \
  KIND void std::u16string::_M_dispose();                                                                      \
  KIND void std::u16string::_M_set_length(size_type);                                                          \
  KIND std::u16string& std::u16string::append(const char16_t*);                                                \
  KIND std::u16string& std::u16string::append(const char16_t*, size_type);                                     \
  KIND std::u16string& std::u16string::append(const std::u16string&);                                          \
  KIND char16_t& std::u16string::back() noexcept;                                                              \
  KIND const char16_t& std::u16string::back() const noexcept;                                                  \
  KIND std::u16string::basic_string(const char16_t*, size_type, const allocator_type&);                        \
  KIND std::u16string::basic_string(const std::u16string&);                                                    \
  KIND int std::u16string::compare(const char16_t*) const noexcept;                                            \
  KIND int std::u16string::compare(const std::u16string&) const;                                               \
  KIND int std::u16string::compare(size_type, size_type, const char16_t*) const;                               \
  KIND int std::u16string::compare(size_type, size_type, const std::u16string&) const;                         \
  KIND std::u16string::iterator std::u16string::end() noexcept;                                                \
  KIND std::u16string::const_iterator std::u16string::end() const noexcept;                                    \
  KIND std::u16string& std::u16string::erase(size_type, size_type);                                            \
  KIND std::u16string::size_type std::u16string::find(const char16_t*, size_type, size_type) const noexcept;   \
  KIND std::u16string::size_type std::u16string::find(const char16_t*, size_type) const noexcept;              \
  KIND std::u16string::size_type std::u16string::find(char16_t, size_type) const noexcept;                     \
  KIND std::u16string::size_type std::u16string::find_first_not_of(const char16_t*, size_type) const noexcept; \
  KIND std::u16string::size_type std::u16string::find_first_of(const char16_t*, size_type) const noexcept;     \
  KIND std::u16string::size_type std::u16string::find_last_of(const char16_t*, size_type) const noexcept;      \
  KIND std::u16string& std::u16string::insert(size_type, const char16_t*);                                     \
  KIND std::u16string& std::u16string::insert(size_type, const std::u16string&);                               \
  KIND std::u16string& std::u16string::operator+=(const char16_t*);                                            \
  KIND std::u16string& std::u16string::operator+=(const std::u16string&);                                      \
  KIND std::u16string& std::u16string::operator=(const char16_t*);                                             \
  KIND std::u16string& std::u16string::operator=(std::u16string&&) noexcept;                                   \
  KIND void std::u16string::pop_back() noexcept;                                                               \
  KIND void std::u16string::push_back(char16_t);                                                               \
  KIND std::u16string& std::u16string::replace(size_type, size_type, const char16_t*);                         \
  KIND std::u16string& std::u16string::replace(size_type, size_type, const char16_t*, size_type);              \
  KIND void std::u16string::reserve(size_type);                                                                \
  KIND void std::u16string::resize(size_type);                                                                 \
  KIND std::u16string::size_type std::u16string::rfind(const char16_t*, size_type) const;                      \
  KIND std::u16string::size_type std::u16string::rfind(char16_t, size_type) const noexcept;                    \
  KIND std::u16string std::u16string::substr(size_type, size_type) const;                                      \
  KIND std::u16string::basic_string(const char16_t*, const allocator_type&);                                   \
  KIND std::u16string::basic_string(const std::u16string_view&, const allocator_type&);                        \
  KIND std::u16string::basic_string(std::u16string&&) noexcept;                                                \
  KIND void std::u16string::_M_construct(const char16_t*, const char16_t*, std::forward_iterator_tag);         \
  KIND std::u16string std::operator+(const char16_t*, const std::u16string&);                                  \
  KIND std::u16string std::operator+(const std::u16string&, const char16_t*);                                  \
  KIND std::u16string std::operator+(const std::u16string&, const std::u16string&);                            \
  KIND std::u16string std::operator+(const std::u16string&, std::u16string&&);                                 \
  KIND std::u16string std::operator+(std::u16string&&, const std::u16string&);                                 \
  KIND std::u16string std::operator+(std::u16string&&, std::u16string&&);                                      \
  KIND std::u16string std::operator+(std::u16string&&, const char16_t*);                                       \
  KIND std::u16string std::operator+(std::u16string&&, char16_t);                                              \
  KIND std::u16string std::operator+(const std::u16string&, char16_t);                                         \
  KIND bool std::operator==(const std::u16string&, const std::u16string&) noexcept;                            \
  KIND bool std::operator==(const std::u16string&, const char16_t*);                                           \
  KIND std::strong_ordering std::operator<=>(const std::u16string&, const std::u16string&) noexcept;

// The same for the UTF-8 strings (log, journal and record lines) and the wide strings of
// the system calls: the members the programs use, each compiled once.
#define QH_STRING_MEMBERS(KIND, S, C)                                                                          \
  KIND void S::_M_assign(const S&);                                                                            \
  KIND void S::_M_construct(size_type, C);                                                                     \
  KIND S::pointer S::_M_create(size_type&, size_type);                                                         \
  KIND S& S::append(const C*, size_type);                                                                      \
  KIND S& S::insert(size_type, const C*);                                                                      \
  KIND S& S::operator+=(const S&);                                                                             \
  KIND void S::pop_back() noexcept;                                                                            \
  KIND void S::push_back(C);

// This list joins the members that std::string shares with std::wstring, taken from
// QH_STRING_MEMBERS, to those only std::string needs. Each entry names one member, so one list
// serves two uses through KIND: extern template declarations in this header and explicit
// instantiation definitions in text.cpp. A member that is used but not listed is instantiated
// implicitly in each file that uses it. The _M_ names are internal members of the GNU C++
// library's basic_string, so these lists depend on that implementation.
#define QH_UTF8_STRING_MEMBERS(KIND)                                                                           \
  QH_STRING_MEMBERS(KIND, std::string, char)                                                                   \
  KIND std::string& std::string::append(const char*);                                                          \
  KIND std::string& std::string::append(const std::string&);                                                   \
  KIND std::string& std::string::append(size_type, char);                                                      \
  KIND std::string& std::string::assign(const char*, size_type);                                               \
  KIND std::string::basic_string(const char*, size_type, const allocator_type&);                               \
  KIND std::string::basic_string(const std::string&);                                                          \
  KIND int std::string::compare(const char*) const noexcept;                                                   \
  KIND int std::string::compare(size_type, size_type, const char*) const;                                      \
  KIND int std::string::compare(size_type, size_type, const std::string&) const;                               \
  KIND std::string::size_type std::string::find(char, size_type) const noexcept;                               \
  KIND std::string& std::string::insert(size_type, const std::string&);                                        \
  KIND std::string& std::string::operator+=(const char*);                                                      \
  KIND std::string& std::string::operator=(std::string&&) noexcept;                                            \
  KIND std::string std::string::substr(size_type, size_type) const;

// The wide-string list adds to the shared members only those std::wstring needs. It covers the
// strings that toWide and fromWide produce and take on Windows. As with the other lists, a
// declaration here must name exactly the member that text.cpp instantiates, or the link fails or
// the member is compiled again in each caller.
#define QH_WIDE_STRING_MEMBERS(KIND)                                                                           \
  QH_STRING_MEMBERS(KIND, std::wstring, wchar_t)                                                               \
  KIND void std::wstring::_M_dispose();                                                                        \
  KIND void std::wstring::_M_set_length(size_type);                                                            \
  KIND wchar_t& std::wstring::back() noexcept;                                                                 \
  KIND std::wstring::const_iterator std::wstring::end() const noexcept;                                        \
  KIND std::wstring& std::wstring::erase(size_type, size_type);                                                \
  KIND void std::wstring::resize(size_type);

// Expanding the lists with this KIND turns each entry into an extern template declaration. That
// tells every file including text.h not to instantiate those members itself and to link to the
// copies that text.cpp defines with KIND template. Both expansions use the same macros, so the two
// sides always name the same members. The macro is undefined straight after use so that it does
// not reach the files that include this header.
#define QH_EXTERN_TEMPLATE extern template
// These declarations stand at global scope, before namespace qh and before the text alias. The
// reason is that an explicit instantiation of a std member must appear in a namespace that
// encloses std, and qh does not. For the same reason std::u16string is spelled out rather than
// written as text.
QH_TEXT_MEMBERS(QH_EXTERN_TEMPLATE)
QH_UTF8_STRING_MEMBERS(QH_EXTERN_TEMPLATE)
QH_WIDE_STRING_MEMBERS(QH_EXTERN_TEMPLATE)
#undef QH_EXTERN_TEMPLATE

namespace qh {

using text = std::u16string;
using text_view = std::u16string_view;

// Decodes UTF-8 into UTF-16 units and never fails. Each bad lead or continuation byte becomes
// U+FFFD, and a sequence truncated at the end becomes a single U+FFFD. Code points above U+FFFF
// become surrogate pairs, and empty input gives empty text.
text fromUtf8(std::string_view s);
// Encodes UTF-16 as UTF-8. A valid surrogate pair becomes one four-byte sequence, and each lone
// surrogate becomes U+FFFD (bytes EF BF BD). For text without lone surrogates, fromUtf8(toUtf8(s))
// therefore gives back s.
std::string toUtf8(text_view s);

// ASCII-only case folding: only A..Z change; accented letters keep their case.
char16_t asciiLower(char16_t c);
// Folds the whole string into a new copy, one unit at a time. The length never changes, so
// positions in the result match positions in the input.
text asciiLower(text_view s);
// Compares lengths first, then each unit after ASCII folding. For example, u"Setup.EXE" equals
// u"setup.exe", but u"É" and u"é" differ because only A..Z are folded.
bool equalsNoCase(text_view a, text_view b);

// A folder path ending in one backslash, the form the engines join names to.
text withBackslash(text folder);

// Decimal conversions that never throw: a malformed number gives `fallback`.
text toText(long long n);
// Only ASCII is accepted, and any unit above 0x7F gives the fallback. Spaces and tabs around the
// number are trimmed, a leading plus is dropped, and from_chars must then read the rest completely
// as a decimal long long. For example, u" +42 " gives 42 and u"-7" gives -7. The fallback comes
// back for u"4 2" (parsing stops at the blank), for u"0x10" (it stops at x), for an empty or
// all-blank string, and for a value out of range.
long long toInt(text_view s, long long fallback = 0);

#ifdef _WIN32
// On Windows, wchar_t is 16 bits, so each UTF-16 unit is copied as it is. Unlike in toUtf8, lone
// surrogates pass through unchanged.
std::wstring toWide(text_view s);
// The reverse copy, unit for unit, so fromWide(toWide(s)) equals s for any text, lone surrogates
// included.
text fromWide(std::wstring_view s);
#endif

}  // namespace qh
