#include "writewatch.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace WinApi {
namespace {

struct TSlot {
  std::atomic<uintptr_t> Begin{0}, End{0};
  std::atomic<bool> Armed{false};
  std::atomic<uint64_t> Generation{0};
  bool Used = false; // under Lock
};

// A few DIB sections at once is all a program of layered windows shows.
constexpr int SlotCount = 16;
TSlot Slots[SlotCount];
std::mutex Lock;
struct sigaction Previous;
bool Installed = false; // under Lock

void Pass(int Sig, siginfo_t* Info, void* Context) {
  if (Previous.sa_flags & SA_SIGINFO) {
    Previous.sa_sigaction(Sig, Info, Context);
  } else if (Previous.sa_handler == SIG_DFL || Previous.sa_handler == SIG_IGN) {
    // The faulting instruction runs again under the default action: the usual crash.
    sigaction(Sig, &Previous, nullptr);
  } else {
    Previous.sa_handler(Sig);
  }
}

void OnFault(int Sig, siginfo_t* Info, void* Context) {
  const auto Address = reinterpret_cast<uintptr_t>(Info->si_addr);
  for (TSlot& S : Slots) {
    const uintptr_t Begin = S.Begin.load(), End = S.End.load();
    if (Address < Begin || Address >= End)
      continue;
    // Another thread's write may have disarmed it already; the instruction then just runs again.
    if (S.Armed.exchange(false)) {
      mprotect(reinterpret_cast<void*>(Begin), End - Begin, PROT_READ | PROT_WRITE);
      S.Generation.fetch_add(1);
    }
    return;
  }
  Pass(Sig, Info, Context);
}

size_t PageRounded(size_t Bytes) {
  const auto Page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return (Bytes + Page - 1) / Page * Page;
}

} // namespace

bool TWriteWatch::Watch(void* Begin, size_t Bytes) {
  std::lock_guard<std::mutex> Guard(Lock);
  if (FSlot < 0) {
    if (!Installed) {
      struct sigaction A {};
      A.sa_sigaction = OnFault;
      A.sa_flags = SA_SIGINFO | SA_RESTART | SA_NODEFER;
      sigemptyset(&A.sa_mask);
      if (sigaction(SIGSEGV, &A, &Previous) != 0)
        return false;
      Installed = true;
    }
    for (int I = 0; I < SlotCount && FSlot < 0; ++I)
      if (!Slots[I].Used)
        FSlot = I;
    if (FSlot < 0)
      return false;
    TSlot& S = Slots[FSlot];
    S.Used = true;
    S.Begin = reinterpret_cast<uintptr_t>(Begin);
    S.End = reinterpret_cast<uintptr_t>(Begin) + PageRounded(Bytes);
  }
  TSlot& S = Slots[FSlot];
  if (S.Armed)
    return true;
  S.Armed = true;
  if (mprotect(Begin, PageRounded(Bytes), PROT_READ) != 0) {
    S.Armed = false;
    S.Generation.fetch_add(1);
    return false;
  }
  return true;
}

void TWriteWatch::End(bool Writable) {
  if (FSlot < 0)
    return;
  std::lock_guard<std::mutex> Guard(Lock);
  TSlot& S = Slots[FSlot];
  if (S.Armed.exchange(false) && Writable)
    mprotect(reinterpret_cast<void*>(S.Begin.load()), S.End - S.Begin, PROT_READ | PROT_WRITE);
  S.Begin = 0;
  S.End = 0;
  S.Used = false;
  FSlot = -1;
}

uint64_t TWriteWatch::Generation() const {
  return FSlot < 0 ? 0 : Slots[FSlot].Generation.load();
}

} // namespace WinApi
