// tarnwick_e2e --exe=PATH [gtest flags]: runs every scenario against the exe.
#include <gtest/gtest.h>

#include <cstdio>

#include "Driver.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) {
    std::wstring argument = argv[i];
    if (argument.rfind(L"--exe=", 0) == 0) {
      wchar_t full[MAX_PATH] = {};
      GetFullPathNameW(argument.substr(6).c_str(), MAX_PATH, full, nullptr);
      tarnwick::e2e::ExePath() = full;
      continue;
    }
    // Element 0, the program name, is kept as well, because InitGoogleTest expects it first.
    arguments.push_back(tarnwick::e2e::Utf8(argument));
  }
  if (tarnwick::e2e::ExePath().empty()) {
    std::fprintf(stderr, "usage: tarnwick_e2e --exe=PATH-TO-Tarnwick.exe [gtest flags]\n");
    return 2;
  }
  std::vector<char*> pointers;
  // These pointers lead into the strings of arguments, which must therefore stay unchanged and
  // alive until InitGoogleTest has read them. It takes them in argv form, as modifiable char
  // pointers.
  for (std::string& argument : arguments) pointers.push_back(argument.data());
  int count = static_cast<int>(pointers.size());
  ::testing::InitGoogleTest(&count, pointers.data());
  return RUN_ALL_TESTS();
}
