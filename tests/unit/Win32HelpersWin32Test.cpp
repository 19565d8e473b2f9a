// The handle owner closes what it holds exactly once, however it is passed
// on, and the system's error text reaches messages as one line.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>

#include "platform/win32/Win32Helpers_win.h"
#include "support/CaseTrace.h"

namespace tarnwick {
namespace {

bool IsOpen(HANDLE handle) {
  DWORD flags = 0;
  return GetHandleInformation(handle, &flags) != 0;
}

HANDLE NewEvent() { return CreateEventW(nullptr, TRUE, FALSE, nullptr); }

TEST(UniqueHandle, ClosesOnceWhereverItIsMoved) {
  HANDLE raw = NewEvent();
  ASSERT_NE(raw, nullptr);
  {
    UniqueHandle first(raw);
    UniqueHandle second(std::move(first));
    UniqueHandle third;
    third = std::move(second);
    EXPECT_FALSE(first.IsValid());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(third.Get(), raw);
    EXPECT_TRUE(IsOpen(raw));
  }
  EXPECT_FALSE(IsOpen(raw));
}

TEST(UniqueHandle, ReleaseHandsOnAndResetClosesWhatWasHeld) {
  HANDLE kept = NewEvent();
  HANDLE replaced = NewEvent();
  ASSERT_NE(kept, nullptr);
  ASSERT_NE(replaced, nullptr);
  {
    UniqueHandle owner(kept);
    EXPECT_EQ(owner.Release(), kept);
    EXPECT_FALSE(owner.IsValid());
  }
  EXPECT_TRUE(IsOpen(kept));
  UniqueHandle owner(replaced);
  owner.Reset(kept);
  EXPECT_FALSE(IsOpen(replaced));
  EXPECT_TRUE(IsOpen(kept));
  owner.Reset();
  EXPECT_FALSE(IsOpen(kept));
}

TEST(SystemErrorText, OneLineWithoutItsFullStop) {
  for (const DWORD code : {DWORD(ERROR_FILE_NOT_FOUND), DWORD(ERROR_ACCESS_DENIED), DWORD(ERROR_DISK_FULL)}) {
    CASE_TRACE("code " + std::to_string(code));
    const std::string text = SystemErrorText(code);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(text.back(), '.') << text;
    EXPECT_NE(text.rfind("system error", 0), 0u) << text;
  }
  // A code the system has no text for is still named.
  EXPECT_EQ(SystemErrorText(0x2000BEEF), "system error " + std::to_string(0x2000BEEFu));
}

}  // namespace
}  // namespace tarnwick
