#include "gtest/internal/custom/gtest-port.h"

#include <windows.h>

namespace testing::internal {

Notification::Notification() : FEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Notification::~Notification() {
  CloseHandle(FEvent);
}

void Notification::Notify() {
  SetEvent(FEvent);
}

void Notification::WaitForNotification() {
  WaitForSingleObject(FEvent, INFINITE);
}

} // namespace testing::internal
