// What this times, what it prints and how to run it: docs/development.md,
// section Benchmarks.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pack/PackFormat.h"
#include "pack/PackageFile.h"
#include "platform/win32/DialogHost_win.h"
#include "platform/win32/Platform_win.h"
#include "res/resource.h"
#include "support/PerformanceCounter_win.h"
#include "ui/TarnwickDlg.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using bench::Now;
using bench::Seconds;

// The probing process: one line per probe, "sent answered" in counter ticks
// (the counter is the same in every process), until the window goes.
int Probe(HWND window, const wchar_t* file) {
  // Opening for writing empties the file, so lines of an earlier run do not mix with this one's.
  FILE* out = _wfopen(file, L"w");
  if (!out) return 1;
  while (IsWindow(window)) {
    const int64_t sent = Now();
    DWORD_PTR result = 0;
    // WM_NULL asks for no work, so the time until this returns is how long the window's thread
    // took to get to its messages. The wait is given up after 5 seconds; such a probe is logged
    // like the others, with about 5 seconds between its two figures.
    SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result);
    std::fprintf(out, "%lld %lld\n", static_cast<long long>(sent), static_cast<long long>(Now()));
    // Keeps the probing to at most 50 messages a second, so that it hardly loads the thread it
    // measures.
    Sleep(20);
  }
  std::fclose(out);
  return 0;
}

// The probes read back from the file, as pairs of sent and answered ticks. Both methods pick by
// the time of sending, so the longest wait and the count cover the same probes.
struct Probes {
  std::vector<std::pair<int64_t, int64_t>> lines;
  // The longest a probe sent in [from, to) waited for its answer, and when
  // it was sent, in seconds from `from`.
  double LongestWait(int64_t from, int64_t to, double* sentAt = nullptr) const {
    // With from 100 and to 200, the probes 90-150, 120-125 and 180-230 give 50 ticks, sent at 80:
    // the first was sent too early, the last counts although its answer came after the end. Equal
    // waits report the later one. With no probe in range the result is 0 and sentAt is left
    // untouched.
    int64_t longest = 0;
    for (const auto& probe : lines) {
      if (probe.first >= from && probe.first < to && probe.second - probe.first >= longest) {
        longest = probe.second - probe.first;
        if (sentAt) *sentAt = Seconds(probe.first - from);
      }
    }
    return Seconds(longest);
  }
  size_t CountIn(int64_t from, int64_t to) const {
    return std::count_if(lines.begin(), lines.end(), [&](const auto& p) { return p.first >= from && p.first < to; });
  }
};

// Answers the folder and password prompts at once, so that no person's reaction time enters the
// measurement and no second window opens.
class BenchPlatform : public Win32Platform {
 public:
  std::u16string folder;
  FolderPick BrowseForFolder(const FolderBrowseRequest&) override { return {PickStatus::Chosen, true, folder}; }
  PromptResult AskPassword(const PasswordTaker& takePassword) override {
    // The same password as in Floor, so both sides pack with the same key.
    takePassword(u"bench");
    return PromptResult::Confirmed;
  }
};

constexpr int kRun = 0x7F02;  // a command id no control of the template uses

// Filled by BenchDlg while the dialog runs and read by RunOnce after it has closed.
struct DialogRun {
  int64_t start = 0;  // the command's start, the prompt being answered at once
  int64_t end = 0;    // the result message
  std::u16string message;
  int entries = 0;
};

// The real dialog, driven by a script. OnInitDialog posts the command kRun, the added route leads
// it to Run, and Run goes through the steps of a user and closes the dialog. ShowMessage stands in
// for the message box and stops the clock.
class BenchDlg : public CTarnwickDlg {
 public:
  BenchDlg(Platform& platform, std::u16string root, std::wstring probeFile)
      : CTarnwickDlg(platform), m_root(std::move(root)), m_probeFile(std::move(probeFile)) {}
  DialogRun run;

  bool OnInitDialog() override {
    CTarnwickDlg::OnInitDialog();
    // From the modal loop, once the window is shown.
    PostMessageW(Hwnd(), WM_COMMAND, MAKEWPARAM(kRun, BN_CLICKED), 0);
    return true;
  }

 protected:
  MessageMap GetMessageMap() const override {
    // The returned map points into this vector, so it must outlive the call; being static it is
    // built by the first dialog and shared by the later ones. The base routes are copied because
    // they come as a pointer and a count that cannot be extended.
    static const std::vector<Route> routes = [this] {
      const MessageMap base = CTarnwickDlg::GetMessageMap();
      std::vector<Route> all(base.routes, base.routes + base.count);
      all.push_back({DialogMessage::Command, kRun, kClicked, MapHandler(&BenchDlg::Run), nullptr});
      return all;
    }();
    return {routes.data(), static_cast<int>(routes.size())};
  }

 private:
  // The cast holds because RunOnce opens the dialog through Win32DialogHost.
  HWND Hwnd() { return static_cast<Win32DialogHost&>(Window()).Handle(); }

  // Answered here, as the user would: the overwrite question with OK.
  MessageAnswer ShowMessage(const std::u16string& text, const std::u16string&, MessageButtons) override {
    // A text without these characters is taken as the result, a failure message included; RunOnce
    // tells the two apart by comparing the text.
    if (text.find(u"覆盖") == std::u16string::npos) {
      run.end = Now();
      run.message = text;
    }
    return MessageAnswer::Ok;
  }

  // Handles what is queued and returns without waiting for more. Run is itself a message handler,
  // so the modal loop cannot do this until Run returns.
  void Settle() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }

  void Run() {
    Window().SetItemText(IDC_ROOT_DIR, m_root);
    OnBnClickedBrowseRoot();  // the scripted folder: the root itself
    // Kept so that the floor after the dialog can check that it packs the same number of entries.
    run.entries = m_table.m_entryCount;
    Window().SetItemText(IDC_PACK_NAME, u"bench.pak");
    // RDW_UPDATENOW paints before the call returns, so the first painting does not fall into the
    // timed part.
    RedrawWindow(Hwnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Settle();
    // The prober starts once the window is up and idle.
    std::wstring command = L"\"" + SelfPath() + L"\" --probe " +
                           std::to_wstring(reinterpret_cast<uintptr_t>(Hwnd())) + L" \"" + m_probeFile + L"\"";
    // The prober has to be a process of its own: this thread is busy packing and could not time
    // its own delays. The window handle travels as a decimal number, which wmain turns back.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
      m_prober = process.hProcess;
      CloseHandle(process.hThread);
    }
    // Gives the prober time to start. This thread answers nothing while it sleeps, but a probe
    // caught here was sent before run.start and so is not counted.
    Sleep(300);
    Settle();
    run.start = Now();
    OnBnClickedPack();
    Settle();
    // Closing the window also ends the prober, whose loop runs as long as the window exists.
    OnCancel();
  }

  static std::wstring SelfPath() {
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return path;
  }

 public:
  // Null when the prober could not be started. RunOnce waits on the handle and closes it, which is
  // why it is public.
  HANDLE m_prober = nullptr;

 private:
  std::u16string m_root;
  std::wstring m_probeFile;
};

// The order of the two numbers must match what Probe writes. A missing file gives an empty list,
// and so a longest wait of 0 over 0 probes.
Probes ReadProbes(const std::wstring& file) {
  Probes probes;
  std::ifstream in{fs::path(file)};
  long long sent = 0, answered = 0;
  while (in >> sent >> answered) probes.lines.emplace_back(sent, answered);
  return probes;
}

struct Figures {
  double dialog = 0;   // seconds from the command to the message
  double longest = 0;  // the longest wait for an answer meanwhile
  double longestAt = 0;  // when it began, from the command's start
  size_t probes = 0;
  double floor = 0;    // the writer alone
  double floorBefore = 0;
  double floorAfter = 0;
  std::string fault;
};

// The floor: the same list, the same kind of destination, no window.
double Floor(const std::u16string& root, int entries, std::string& fault) {
  // The table is filled before the clock starts, as the dialog's list is before its pack, so only
  // the writer is timed.
  NullLineSink lines;
  std::u16string rootText = root + u"\\";
  EntryTable table(rootText, lines);
  for (const fs::directory_entry& item : fs::recursive_directory_iterator(fs::path(std::wstring(root.begin(), root.end())))) {
    if (!item.is_regular_file()) continue;
    const std::wstring path = item.path().wstring();
    // After the dialog its package lies in the same folder; gathered here, it would make 10000
    // entries out of 9999.
    if (path.size() >= 9 && path.compare(path.size() - 9, 9, L"bench.pak") == 0) continue;
    table.AddEntry(std::u16string(path.begin(), path.end()));
  }
  const int64_t start = Now();
  const PackOutcome outcome = PackToFile({table, MakePackKey(u"bench"), root + u"\\floor.pak"}).outcome;
  const double seconds = Seconds(Now() - start);
  // A negative count means there is nothing to compare with yet, as in the run before the dialog.
  if (!outcome.Succeeded() || (entries >= 0 && table.m_entryCount != entries)) fault = "the floor pack failed";
  // Neither package may be gathered by the next run.
  for (const char* name : {"floor.pak", "bench.pak"}) fs::remove(fs::path(std::wstring(root.begin(), root.end())) / name);
  return seconds;
}

// The floor before and after the dialog, the better of the two: neither
// side gains from a cache the other warmed.
Figures RunOnce(const std::u16string& root) {
  Figures figures;
  const double before = Floor(root, -1, figures.fault);
  // Beside the packed folder, not in it, so that the log does not become an entry.
  const std::wstring probeFile = std::wstring(root.begin(), root.end()) + L"\\..\\probes.txt";
  BenchPlatform platform;
  platform.folder = root;
  BenchDlg dialog(platform, root, probeFile);
  Win32DialogHost::RunModal(dialog);
  if (dialog.m_prober) {
    // The prober closes its file when it ends, so waiting here lets the last lines arrive before
    // they are read. The limit of 10 seconds is longer than the 5 a single probe can take.
    WaitForSingleObject(dialog.m_prober, 10000);
    CloseHandle(dialog.m_prober);
  }
  if (dialog.run.message != u"打包成功！") {
    figures.fault = "the pack did not succeed";
    return figures;
  }
  const Probes probes = ReadProbes(probeFile);
  figures.dialog = Seconds(dialog.run.end - dialog.run.start);
  figures.longest = probes.LongestWait(dialog.run.start, dialog.run.end, &figures.longestAt);
  figures.probes = probes.CountIn(dialog.run.start, dialog.run.end);

  const double after = Floor(root, dialog.run.entries, figures.fault);
  figures.floor = std::min(before, after);
  figures.floorBefore = before;
  figures.floorAfter = after;
  return figures;
}

std::u16string MakeSmallFiles(const fs::path& base) {
  const fs::path root = base / "small";
  for (int i = 0; i < 9999; ++i) {
    const fs::path folder = root / ("d" + std::to_string(i / 100));
    fs::create_directories(folder);
    std::ofstream(folder / ("f" + std::to_string(i))) << std::string(1 + i % 4, 'x');
  }
  const std::wstring wide = root.wstring();
  return std::u16string(wide.begin(), wide.end());
}

std::u16string MakeLargeFiles(const fs::path& base, int64_t mib) {
  const fs::path root = base / "large";
  fs::create_directories(root);
  for (const char* name : {"a.bin", "b.bin"}) {
    HANDLE file = CreateFileW((root / name).wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // Moving the end of the file sets its length without writing any data: 900 MiB is 900 << 20,
    // or 943718400 bytes.
    LARGE_INTEGER size;
    size.QuadPart = mib << 20;
    SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
    SetEndOfFile(file);  // sparse where the file system allows
    CloseHandle(file);
  }
  const std::wstring wide = root.wstring();
  return std::u16string(wide.begin(), wide.end());
}

// For an even count this takes the upper of the middle two, so 1 and 2 give 2. An empty list gives
// 0.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

int Bench(int runs, int64_t bigMib) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  const fs::path base = fs::path(temp) / ("tarnwick-pack-window-bench-" + std::to_string(GetCurrentProcessId()));
  // Both sets are made here, before the first run, and each is used for all of its runs.
  const struct {
    std::string what;
    std::u16string root;
  } sets[] = {
      {"9999 files of 1 to 4 bytes", MakeSmallFiles(base)},
      {"2 sparse files of " + std::to_string(bigMib) + " MiB", MakeLargeFiles(base, bigMib)},
  };
  std::printf("pack in the shown window (%s build), %d runs each, medians\n", sizeof(void*) == 8 ? "64-bit" : "32-bit",
              runs);
  int status = 0;
  for (const auto& set : sets) {
    std::vector<double> dialog, longest, floor, longestAt, before, after;
    size_t probes = 0;
    for (int i = 0; i < runs; ++i) {
      const Figures f = RunOnce(set.root);
      if (!f.fault.empty()) {
        std::printf("  %s: %s\n", set.what.c_str(), f.fault.c_str());
        status = 1;
        // Leaves only this set. Runs that succeeded before the fault are still reported, while the
        // exit status stays 1.
        break;
      }
      dialog.push_back(f.dialog);
      longest.push_back(f.longest);
      longestAt.push_back(f.longestAt);
      floor.push_back(f.floor);
      before.push_back(f.floorBefore);
      after.push_back(f.floorAfter);
      probes += f.probes;
    }
    if (dialog.empty()) continue;
    std::printf("  %s:\n", set.what.c_str());
    std::printf("    dialog pack %.2f s, writer alone %.2f s (%.2f s before it, %.2f s after): ratio %.2f (goal <= 1.10)\n",
                Median(dialog), Median(floor), Median(before), Median(after), Median(dialog) / Median(floor));
    std::printf("    longest wait for an answer while packing: median %.3f s, worst %.3f s (goal < 0.25 s), %zu probes\n",
                Median(longest), *std::max_element(longest.begin(), longest.end()), probes);
    // The lists are filled together, one value per run, so this index finds the start and the pack
    // time belonging to the worst wait.
    const size_t worst = static_cast<size_t>(std::max_element(longest.begin(), longest.end()) - longest.begin());
    std::printf("    the worst wait began %.2f s into a pack of %.2f s\n", longestAt[worst], dialog[worst]);
  }
  std::error_code error;
  fs::remove_all(base, error);
  return status;
}

}  // namespace
}  // namespace tarnwick

int wmain(int argc, wchar_t** argv) {
  // Checked first, because Run starts this same program as its prober, with the window handle and
  // the log file as arguments.
  if (argc == 4 && std::wstring(argv[1]) == L"--probe") {
    return tarnwick::Probe(reinterpret_cast<HWND>(static_cast<uintptr_t>(_wtoi64(argv[2]))), argv[3]);
  }
  const int runs = argc > 1 ? std::max(1, _wtoi(argv[1])) : 3;
  const int64_t bigMib = argc > 2 ? std::max<int64_t>(1, _wtoi(argv[2])) : 900;
  return tarnwick::Bench(runs, bigMib);
}
