// What the window programs replace of the C++ library's run-time support, for size. Each program
// is downloaded with every installer, and these few functions otherwise drag in far more than
// they do:
//
// - The default terminate handler writes the uncaught exception's demangled type to stderr, which
//   links the whole demangler (~50 KB). A window program has no stderr, so ending at once is all
//   that handler would do for it anyway.
// - The library's own error throws (a string grown past its maximum, a bad position) construct
//   std::logic_error and friends, whose message member is the library's old reference-counted
//   string, linking that second string implementation with its stream and locale dependencies
//   (~80 KB with their unwind tables). Nothing of ours catches those types by name; a plain
//   std::exception carrying the same message serves every `catch (const std::exception&)`.
//
// This file must reach the linker as an object, not from an archive: the library's references
// to these functions appear only after our archives have been searched, and an archive member
// would then lose to the library's own.
#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryError : public std::exception {
 public:
  explicit LibraryError(const char* message) : message_(message) {}
  const char* what() const noexcept override { return message_; }

 private:
  const char* message_;  // the library passes string literals
};

}  // namespace

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx

namespace std {

void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }
void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_logic_error(const char* message) { throw LibraryError(message); }
void __throw_domain_error(const char* message) { throw LibraryError(message); }
void __throw_invalid_argument(const char* message) { throw LibraryError(message); }
void __throw_length_error(const char* message) { throw LibraryError(message); }
void __throw_out_of_range(const char* message) { throw LibraryError(message); }
// The format's arguments (positions and sizes) are left out of the message.
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryError(format); }
void __throw_runtime_error(const char* message) { throw LibraryError(message); }
void __throw_range_error(const char* message) { throw LibraryError(message); }
void __throw_overflow_error(const char* message) { throw LibraryError(message); }
void __throw_underflow_error(const char* message) { throw LibraryError(message); }

}  // namespace std
