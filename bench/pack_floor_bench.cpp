// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "entries/EntryTable.h"
#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "support/PerformanceCounter_win.h"

namespace tarnwick {
namespace {

// MakeTree and RemoveTree both derive the folders from this count: with 100 files to a folder,
// 9999 gives d00 to d99, the last holding 99. A count above 10000 would reach d100 and need a
// fresh look at the name widths.
constexpr int kFiles = 9999;

using bench::Now;
using bench::Seconds;

// A wchar_t is 16 bits on Windows, so copying unit by unit keeps surrogate pairs intact.
std::u16string U16(const std::wstring& text) { return std::u16string(text.begin(), text.end()); }

struct Tree {
  std::wstring base;               // holds the folder and the packages
  std::wstring root;               // the folder packed, without a trailing backslash
  std::vector<std::wstring> files;  // in the order the writer packs them
};

// The size must be 1 to 4, since the bytes come from a four-byte array.
bool WriteSmall(const std::wstring& path, int size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char bytes[4] = {'a', 'b', 'c', 'd'};
  DWORD written = 0;
  const bool ok = WriteFile(file, bytes, static_cast<DWORD>(size), &written, nullptr) && written == DWORD(size);
  // CloseHandle stands first so that the handle is closed even when the write failed.
  return CloseHandle(file) && ok;
}

// 100 folders of up to 100 files, as a game's data folder might hold them.
bool MakeTree(Tree& tree) {
  wchar_t temp[MAX_PATH] = {};
  if (!GetTempPathW(MAX_PATH, temp)) return false;
  tree.base = std::wstring(temp) + L"tarnwick-pack-floor-bench-" + std::to_wstring(GetCurrentProcessId());
  tree.root = tree.base + L"\\small";
  if (!CreateDirectoryW(tree.base.c_str(), nullptr) || !CreateDirectoryW(tree.root.c_str(), nullptr)) return false;
  for (int i = 0; i < kFiles; ++i) {
    wchar_t folder[16], name[16];
    std::swprintf(folder, 16, L"d%02d", i / 100);
    std::swprintf(name, 16, L"f%04d", i);
    const std::wstring folderPath = tree.root + L"\\" + folder;
    if (i % 100 == 0 && !CreateDirectoryW(folderPath.c_str(), nullptr)) return false;
    // Listed before it is written, so that RemoveTree also deletes a file whose writing failed
    // halfway.
    tree.files.push_back(folderPath + L"\\" + name);
    // Sizes run 1, 2, 3, 4, 1 and so on; the 9999 files hold 24996 bytes together, so the time
    // goes into opening and closing rather than into moving data.
    if (!WriteSmall(tree.files.back(), 1 + i % 4)) return false;
  }
  return true;
}

// Works from the inside out, because RemoveDirectoryW takes only empty folders. Results are
// ignored: after a MakeTree that stopped early, some of these names do not exist.
void RemoveTree(const Tree& tree) {
  for (const std::wstring& file : tree.files) DeleteFileW(file.c_str());
  for (int i = 0; i < kFiles; i += 100) {
    wchar_t folder[16];
    std::swprintf(folder, 16, L"d%02d", i / 100);
    RemoveDirectoryW((tree.root + L"\\" + folder).c_str());
  }
  RemoveDirectoryW(tree.root.c_str());
  for (const wchar_t* package : {L"\\writer.pak", L"\\cli.pak"}) DeleteFileW((tree.base + package).c_str());
  RemoveDirectoryW(tree.base.c_str());
}

// Seconds, or a negative number when a file could not be read whole.
double Floor(const Tree& tree) {
  // Each file gets a single ReadFile, so one larger than this buffer would count as not read
  // whole. The files here have at most 4 bytes.
  std::vector<char> buffer(256 * 1024);
  const int64_t start = Now();
  for (const std::wstring& path : tree.files) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) return -1;
    LARGE_INTEGER size;
    DWORD got = 0;
    // The order matters: the size has to be known before the byte count is compared with it.
    const bool read = GetFileSizeEx(file, &size) &&
                      ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) &&
                      got == size.QuadPart;
    CloseHandle(file);
    if (!read) return -1;
  }
  return Seconds(Now() - start);
}

// Times PackToFile on a fresh table. The table is filled before the clock starts, so gathering the
// names is not counted, while making the key and the destination text is. On failure the time is
// still returned and fault is set, which ends the rounds in Bench.
double Writer(const Tree& tree, const std::u16string& rootText, std::string& fault) {
  NullLineSink lines;
  EntryTable table(rootText, lines);
  for (const std::wstring& path : tree.files) table.AddEntry(U16(path));
  const int64_t start = Now();
  const PackOutcome outcome = PackToFile({table, MakePackKey(u"bench"), U16(tree.base + L"\\writer.pak")}).outcome;
  const double seconds = Seconds(Now() - start);
  if (!outcome.Succeeded()) fault = "the writer failed: " + std::to_string(static_cast<int>(outcome.result));
  return seconds;
}

// The CLI with these arguments after its name, timed from its start to its
// exit; the password on standard input.
double Cli(const std::wstring& cli, const std::wstring& arguments, std::string& fault) {
  // Handles made with these attributes can be inherited, which the child needs for its three
  // standard handles.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE readEnd = nullptr, writeEnd = nullptr;
  if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
    fault = "no pipe";
    return 0;
  }
  // The child must not inherit the writing end: holding a copy of it, it would never see the end
  // of its own standard input.
  SetHandleInformation(writeEnd, HANDLE_FLAG_INHERIT, 0);
  DWORD written = 0;
  // Six bytes fit into the pipe's buffer, so this write can finish before there is a process to
  // read them.
  WriteFile(writeEnd, "bench\n", 6, &written, nullptr);
  // With the last writing end closed, the child reads the password line and then end of file.
  CloseHandle(writeEnd);
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                           nullptr);
  // The program's path is quoted because it may contain spaces. CreateProcessW may write into the
  // command line, hence the modifiable string handed to it below.
  std::wstring command = L"\"" + cli + L"\" " + arguments;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = readEnd;
  startup.hStdOutput = nul;
  startup.hStdError = nul;
  PROCESS_INFORMATION process{};
  const int64_t start = Now();
  const bool started =
      CreateProcessW(nullptr, &command[0], nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  // Stays 1 unless the process ran and its exit code could be fetched, so that a missing code
  // counts as a failure.
  DWORD code = 1;
  if (started) {
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
  }
  const double seconds = Seconds(Now() - start);
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(readEnd);
  CloseHandle(nul);
  if (!started) fault = "the CLI did not start";
  else if (code != 0) fault = "the CLI exited with " + std::to_string(code);
  return seconds;
}

// Takes a copy, since sorting would break the pairing by round that Ratios relies on. An even
// count averages the middle two: 1, 2, 4, 8 gives 3. An empty list gives 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  if (n == 0) return 0;
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Divides the times of the same round, so that a slow spell hitting both sides cancels out. Floors
// of 2 and 4 with times of 3 and 5 give 1.5 and 1.25, median 1.375, where the medians alone would
// give 4 / 3.5 or about 1.33 for a different pairing.
std::vector<double> Ratios(const std::vector<double>& times, const std::vector<double>& floors) {
  std::vector<double> ratios;
  for (size_t i = 0; i < times.size() && i < floors.size(); ++i) ratios.push_back(times[i] / floors[i]);
  return ratios;
}

// Looks for the CLI relative to this program's own folder, not the current one. An empty result
// means it is not there, and Bench then leaves the CLI out.
std::wstring DefaultCli() {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path = self;
  path = path.substr(0, path.find_last_of(L'\\') + 1) + L"..\\src\\cli\\tarnwick-cli.exe";
  return GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES ? std::wstring() : path;
}

const char* Bitness(const std::wstring& exe) {
  DWORD kind = 0;
  if (!GetBinaryTypeW(exe.c_str(), &kind)) return "bitness unknown";
  return kind == SCS_64BIT_BINARY ? "64-bit" : kind == SCS_32BIT_BINARY ? "32-bit" : "other";
}

int Bench(int rounds, std::wstring cli) {
  Tree tree;
  if (!MakeTree(tree)) {
    std::printf("could not make the files\n");
    RemoveTree(tree);
    return 1;
  }
  const std::u16string rootText = U16(tree.root) + u"\\";
  std::printf("pack of %d files of 1 to 4 bytes in 100 folders, %s build, %d rounds interleaved\n", kFiles,
              sizeof(void*) == 8 ? "64-bit" : "32-bit", rounds);
  Floor(tree);  // a first read, so that no side meets a cold cache
  std::vector<double> floors, writers, clis, starts;
  std::string fault;
  for (int round = 0; round < rounds && fault.empty(); ++round) {
    // The order turns each round: none of the three always follows another.
    for (int step = 0; step < 3 && fault.empty(); ++step) {
      // Round 0 runs floor, writer, CLI; round 1 writer, CLI, floor; round 2 CLI, floor, writer;
      // then it repeats.
      switch ((round + step) % 3) {
        case 0: {
          const double seconds = Floor(tree);
          if (seconds < 0) fault = "the floor could not read a file";
          floors.push_back(seconds);
          break;
        }
        case 1:
          writers.push_back(Writer(tree, rootText, fault));
          break;
        case 2:
          if (cli.empty()) break;
          // Timing --version gives the cost of starting and ending a process, which is part of
          // each pack time of the CLI but not of the writer's.
          starts.push_back(Cli(cli, L"--version", fault));
          clis.push_back(Cli(cli, L"pack \"" + tree.root + L"\" -o \"" + tree.base + L"\\cli.pak\" --password-stdin",
                             fault));
          break;
      }
    }
  }
  // Comes before the fault is looked at, so the files go on either path.
  RemoveTree(tree);
  if (!fault.empty()) {
    std::printf("  %s\n", fault.c_str());
    return 1;
  }
  const double floor = Median(floors);
  std::printf("  floor: CreateFileW, GetFileSizeEx, ReadFile, CloseHandle   median %.2f s\n", floor);
  std::printf("  dialog's writer (PackToFile, in this process)              median %.2f s  ratio %.2f,"
              " paired %.2f (goal <= 2)\n",
              Median(writers), Median(writers) / floor, Median(Ratios(writers, floors)));
  if (!cli.empty()) {
    std::printf("  tarnwick-cli.exe pack (%s, its own process)            median %.2f s  ratio %.2f,"
                " paired %.2f (goal <= 2 under wine64)\n",
                Bitness(cli), Median(clis), Median(clis) / floor, Median(Ratios(clis, floors)));
    std::printf("    of which starting and ending a process (--version)          median %.2f s\n", Median(starts));
  }
  std::printf("  rounds (floor / writer%s):", cli.empty() ? "" : " / cli");
  for (size_t i = 0; i < floors.size(); ++i) {
    std::printf(" %.2f/%.2f", floors[i], i < writers.size() ? writers[i] : 0.0);
    if (!cli.empty()) std::printf("/%.2f", i < clis.size() ? clis[i] : 0.0);
  }
  std::printf("\n");
  return 0;
}

}  // namespace
}  // namespace tarnwick

int wmain(int argc, wchar_t** argv) {
  // Text that is no number reads as 0 and is raised to 1, so at least one round runs.
  const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 7;
  std::wstring cli = argc > 2 ? std::wstring(argv[2]) : tarnwick::DefaultCli();
  // A lone dash skips the CLI even where DefaultCli would have found it.
  if (cli == L"-") cli.clear();
  return tarnwick::Bench(rounds, cli);
}
