// tarnwick-cli: pack, list, verify and extract packages from the command line.
#include <cwchar>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/InterruptCleanup.h"
#include "platform/Text.h"

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  // wchar_t is a 16-bit UTF-16 unit on Windows, so units are copied unconverted; argv[0] is
  // skipped.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i], argv[i] + std::wcslen(argv[i]));
  tarnwick::RemoveFilesOnInterrupt();
  auto console = tarnwick::MakeSystemConsole();
  return tarnwick::RunCli(args, *console);
}
#else
int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  // Arguments are bytes here, decoded so that RunCli gets UTF-16 on either platform.
  for (int i = 1; i < argc; ++i) args.push_back(tarnwick::Utf8ToUtf16(argv[i]));
  // Called before RunCli, so it comes ahead of any file a command creates.
  tarnwick::RemoveFilesOnInterrupt();
  auto console = tarnwick::MakeSystemConsole();
  return tarnwick::RunCli(args, *console);
}
#endif
