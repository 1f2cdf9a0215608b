// The parts of the statically linked C++ runtime that the programs replace with smaller ones of
// their own. Linked into the programs only (and the test of these replacements): the other tests
// keep the runtime's own. Each is defined in an object the link always takes, so the runtime's
// object holding the original never joins the link.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <typeinfo>

// The terminate handler, in both programs. The runtime's names the escaping exception's type
// through its demangler: 40 KB of each program for a type name.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
  if (std::exception_ptr Escaping = std::current_exception()) {
    try {
      std::rethrow_exception(Escaping);
    } catch (const std::exception& E) {
      std::fputs("terminate called after throwing an exception: ", stderr);
      std::fputs(E.what(), stderr);
      std::fputs("\n", stderr);
    } catch (...) {
      std::fputs("terminate called after throwing an exception\n", stderr);
    }
  } else {
    std::fputs("terminate called without an active exception\n", stderr);
  }
  std::abort();
}
} // namespace __gnu_cxx

#ifdef _WIN32
// The throw helpers the runtime's headers call when a container or string is misused
// (std::vector::at out of range, a length past max_size(), ...), in the Windows program. The
// runtime's own construct std::logic_error and its kin, whose copy-on-write message string brings
// a second string implementation into the program: 75 KB for errors that mean a fault in the
// program. Here bad_alloc and its kin stay the runtime's types (code catches std::bad_alloc); the
// rest throw TRuntimeError, a std::exception with the runtime's message, which the program reports
// through what() as before: nothing here catches std::logic_error's family. Every helper of the
// runtime's object is defined, so that object never joins the link. (The Linux program's runtime
// shares its string with these errors: the same replacements save nothing there.)
namespace {

class TRuntimeError : public std::exception {
public:
  explicit TRuntimeError(std::string Msg) : FMessage(std::move(Msg)) {}
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

[[noreturn]] void Raise(const char* Msg) {
  throw TRuntimeError(Msg ? Msg : "");
}

} // namespace

namespace std {

void __throw_bad_exception() {
  throw bad_exception();
}
void __throw_bad_alloc() {
  throw bad_alloc();
}
void __throw_bad_array_new_length() {
  throw bad_array_new_length();
}
void __throw_bad_cast() {
  throw bad_cast();
}
void __throw_bad_typeid() {
  throw bad_typeid();
}
void __throw_logic_error(const char* Msg) {
  Raise(Msg);
}
void __throw_domain_error(const char* Msg) {
  Raise(Msg);
}
void __throw_invalid_argument(const char* Msg) {
  Raise(Msg);
}
void __throw_length_error(const char* Msg) {
  Raise(Msg);
}
void __throw_out_of_range(const char* Msg) {
  Raise(Msg);
}
void __throw_runtime_error(const char* Msg) {
  Raise(Msg);
}
void __throw_range_error(const char* Msg) {
  Raise(Msg);
}
void __throw_overflow_error(const char* Msg) {
  Raise(Msg);
}
void __throw_underflow_error(const char* Msg) {
  Raise(Msg);
}

// The runtime's messages here use only %zu, %s and %%.
void __throw_out_of_range_fmt(const char* Fmt, ...) {
  va_list Args;
  va_start(Args, Fmt);
  std::string Msg;
  for (const char* P = Fmt; *P; ++P) {
    if (P[0] == '%' && P[1] == 's') {
      Msg += va_arg(Args, const char*);
      ++P;
    } else if (P[0] == '%' && P[1] == 'z' && P[2] == 'u') {
      Msg += std::to_string(va_arg(Args, size_t));
      P += 2;
    } else if (P[0] == '%' && P[1] == '%') {
      Msg += '%';
      ++P;
    } else {
      Msg += *P;
    }
  }
  va_end(Args);
  Raise(Msg.c_str());
}

} // namespace std
#endif
