// Errors and small helpers shared by every layer.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

// Base of every error the program raises; carries the message shown to the user.
class Exception : public std::exception {
public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

private:
  std::string FMessage;
};

class EInvalidCast : public Exception {
public:
  using Exception::Exception;
};
class EListError : public Exception {
public:
  using Exception::Exception;
};
class EConvertError : public Exception {
public:
  using Exception::Exception;
};
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
class EReadError : public EStreamError {
public:
  using EStreamError::EStreamError;
};
class EResNotFound : public Exception {
public:
  using Exception::Exception;
};
class EOutOfResources : public Exception {
public:
  using Exception::Exception;
};
// A call into the window system failed; the message names the call and the system's reason.
class EOSError : public Exception {
public:
  using Exception::Exception;
};

// printf-style formatting into a std::string. On Windows it is msvcrt's printf: no %zu there.
#if defined(__MINGW32__)
#define SPLASH_PRINTF_FORMAT __attribute__((format(ms_printf, 1, 2)))
#elif defined(__GNUC__)
#define SPLASH_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#else
#define SPLASH_PRINTF_FORMAT
#endif
std::string Format(const char* Fmt, ...) SPLASH_PRINTF_FORMAT;

// Compares ignoring ASCII case, as identifiers are compared.
bool SameText(const std::string& A, const std::string& B);

// The message "List index out of bounds (%d)" as an exception.
[[noreturn]] void RaiseListIndexError(int64_t Index);

// Asks the system to back the whole pages inside [P, P + Bytes) with memory now, in one call:
// on Linux a first write faults each fresh page separately, several times slower for a picture
// of a few hundred kilobytes. Only a hint: where the system can't, the writes fault as before.
void PrefaultPages(void* P, size_t Bytes);
// Whether the first whole page inside [P, P + Bytes) holds memory already: a block the allocator
// hands back from earlier use rather than fresh from the system. False where the system can't say.
bool FirstPageResident(const void* P, size_t Bytes);
// Hands the whole pages inside [P, P + Bytes) back to the system: they read as zeros from now on
// and hold no memory until written. Only a hint: where the system can't, they stay as they are.
void DiscardPages(void* P, size_t Bytes);
