// GoogleTest's hook for a port's own pieces, read by GoogleTest in the Windows build only. Its
// Notification stands on std::mutex, which the compiler's win32 thread model lacks; this one stands
// on a Win32 event.
#ifndef SPLASH_GTEST_CUSTOM_PORT_H
#define SPLASH_GTEST_CUSTOM_PORT_H

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

// Lets threads GoogleTest starts wait until the thread that started them says go.
class Notification {
public:
  Notification();
  ~Notification();
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify();
  void WaitForNotification();

private:
  void* FEvent; // a manual-reset event
};

} // namespace testing::internal

#endif
