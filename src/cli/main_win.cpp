// tarnwick-cli: pack, list, verify and extract packages from the command line.
#include <cwchar>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/InterruptCleanup.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i], argv[i] + std::wcslen(argv[i]));
  tarnwick::RemoveFilesOnInterrupt();
  auto console = tarnwick::MakeSystemConsole();
  return tarnwick::RunCli(args, *console);
}
