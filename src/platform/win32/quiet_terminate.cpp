// The C++ library's default terminate handler writes the uncaught exception's demangled type to
// stderr, which links the whole demangler (~50 KB) into every program. Our window programs have
// no stderr to write to, so ending at once is all that handler would do for them anyway.
//
// This must reach the linker as an object, not from an archive: the library's reference to the
// handler appears only after our archives have been searched.
#include <cstdlib>

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
