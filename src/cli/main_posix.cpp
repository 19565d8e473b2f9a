// tarnwick-cli: pack, list, verify and extract packages from the command line.
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "platform/InterruptCleanup.h"
#include "platform/Text.h"

// Bytes that are not UTF-8 are kept, so that the parser can refuse the
// argument holding them by its role, and an --exclude pattern can still match
// a name that is not UTF-8.
int main(int argc, char** argv) {
  std::vector<std::u16string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tarnwick::Utf8ToUtf16KeepingBytes(argv[i]));
  tarnwick::RemoveFilesOnInterrupt();
  auto console = tarnwick::MakeSystemConsole();
  return tarnwick::RunCli(args, *console);
}
