// Functions looked up at run time, against the system's own declarations of
// them (which this file sees by asking for Vista's headers). Only the 32-bit
// build can catch a wrong calling convention: x64 has one.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <shobjidl.h>
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/win32/LateBound_win.h"

namespace tarnwick {
namespace {

static_assert(std::is_same_v<late_bound::CompareStringOrdinalFn, decltype(&::CompareStringOrdinal)>);
static_assert(std::is_same_v<late_bound::RegisterApplicationRestartFn, decltype(&::RegisterApplicationRestart)>);
static_assert(std::is_same_v<late_bound::SHCreateItemFromParsingNameFn, decltype(&::SHCreateItemFromParsingName)>);
static_assert(std::is_same_v<late_bound::ShutdownBlockReasonCreateFn, decltype(&::ShutdownBlockReasonCreate)>);
static_assert(std::is_same_v<late_bound::ShutdownBlockReasonDestroyFn, decltype(&::ShutdownBlockReasonDestroy)>);

TEST(LateBound, FoundFunctionsAnswerThroughTheirTypesAndMissingOnesAreNull) {
  const auto compare = late_bound::Find<late_bound::CompareStringOrdinalFn>(L"kernel32.dll", "CompareStringOrdinal");
  ASSERT_NE(compare, nullptr);
  // A convention that pops the wrong number of bytes moves the stack on every call.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(compare(L"abc", 3, L"ABC", 3, TRUE), CSTR_EQUAL) << i;
  EXPECT_EQ(compare(L"a", 1, L"b", 1, FALSE), CSTR_LESS_THAN);

  EXPECT_EQ(late_bound::Find<late_bound::CompareStringOrdinalFn>(L"kernel32.dll", "NoSuchFunction"), nullptr);
  EXPECT_EQ(late_bound::Find<late_bound::CompareStringOrdinalFn>(L"no-such-module.dll", "CompareStringOrdinal"),
            nullptr);
}

}  // namespace
}  // namespace tarnwick
