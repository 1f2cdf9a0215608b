// The C++ runtime's errors for misused containers, as the programs see them: the Windows program
// raises them through its own helpers (app/runtime_size.cpp), which must keep the
// runtime's messages and its bad_alloc types, since the program reports what() and catches
// std::bad_alloc. On Linux the same cases hold for the runtime itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// Sizes the compiler cannot see through, so it warns of no impossible allocation.
size_t Opaque(size_t N) {
  volatile size_t V = N;
  return V;
}

TEST(RuntimeErrors, MisusedContainersRaiseTheRuntimesMessages) {
  struct TCase {
    const char* Name;
    std::function<void()> Misuse;
    std::string Message;
  };
  const std::vector<TCase> Cases = {
      {"vector::at",
       [] {
         std::vector<int> V(3);
         (void)V.at(Opaque(7));
       },
       "vector::_M_range_check: __n (which is 7) >= this->size() (which is 3)"},
      {"string::substr", [] { (void)std::string("hello").substr(Opaque(9)); },
       "basic_string::substr: __pos (which is 9) > this->size() (which is 5)"},
      {"string::at", [] { (void)std::string("ab").at(Opaque(2)); },
       "basic_string::at: __n (which is 2) >= this->size() (which is 2)"},
      {"vector::reserve",
       [] {
         std::vector<int> V;
         V.reserve(Opaque(V.max_size() + 1));
       },
       "vector::reserve"},
      {"string from null", [] { std::string S(static_cast<const char*>(nullptr)); },
       "basic_string: construction from null is not valid"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    try {
      C.Misuse();
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::exception& E) {
      EXPECT_EQ(std::string(E.what()), C.Message);
    }
  }
}

TEST(RuntimeErrors, AllocationsPastTheLimitStayBadAlloc) {
  std::allocator<int> A;
  // Past what the allocator may hand out, and past what a byte count can even express.
  EXPECT_THROW((void)A.allocate(Opaque(SIZE_MAX / sizeof(int))), std::bad_alloc);
  EXPECT_THROW((void)A.allocate(Opaque(SIZE_MAX / 2)), std::bad_array_new_length);
}

} // namespace
