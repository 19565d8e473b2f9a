// tarnwick_stage fill --package=NAME FOLDER...
// tarnwick_stage close
//
// Puts an open Tarnwick window into use for a picture of it, through the
// same window messages the end-to-end driver sends: "fill" adds each folder
// (a path below the root shown in the window) with the Add folder button and
// its folder browser, then types the package name; "close" closes the
// window as its close box would. Used by scripts/screenshot.
#include <cstdio>
#include <string>
#include <vector>

#include "../Choosers.h"
#include "../Driver.h"

namespace {

using namespace tarnwick::e2e;

constexpr int kAddFolder = 1000;
constexpr int kPackageName = 1003;
constexpr int kFileList = 1006;

int Fail(const std::wstring& what) {
  std::fprintf(stderr, "stage: %s\n", Utf8(what).c_str());
  return 1;
}

struct ListGrowth {
  HWND list;
  size_t before;
};

int Fill(const std::wstring& package, const std::vector<std::wstring>& folders) {
  auto app = App::Attach(60000);
  if (!app) return Fail(L"no Tarnwick window appeared");
  for (const std::wstring& folder : folders) {
    ListGrowth growth{app->Item(kFileList), ListLines(app->Item(kFileList)).size()};
    Click(app->Item(kAddFolder));
    std::wstring error;
    if (!PickFolderInBrowser(*app, folder, true, &error)) return Fail(L"adding " + folder + L": " + error);
    const bool grew = WaitUntil(kWaitMs, [](void* context) {
      auto* g = static_cast<ListGrowth*>(context);
      return ListLines(g->list).size() > g->before;
    }, &growth);
    if (!grew) return Fail(L"adding " + folder + L" listed nothing");
  }
  if (!SetText(app->Item(kPackageName), package)) return Fail(L"the package name could not be typed");
  for (const std::wstring& line : ListLines(app->Item(kFileList))) std::printf("%s\n", Utf8(line).c_str());
  return 0;
}

int Close() {
  auto app = App::Attach(5000);
  if (!app) return Fail(L"no Tarnwick window to close");
  PostMessageW(app->Main(), WM_CLOSE, 0, 0);
  return app->WaitExit() ? 0 : Fail(L"the window did not close");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring verb = argc > 1 ? argv[1] : L"";
  if (verb == L"close" && argc == 2) return Close();
  if (verb == L"fill") {
    std::wstring package;
    std::vector<std::wstring> folders;
    for (int i = 2; i < argc; ++i) {
      const std::wstring argument = argv[i];
      if (argument.rfind(L"--package=", 0) == 0) {
        package = argument.substr(10);
      } else {
        folders.push_back(argument);
      }
    }
    if (!package.empty() && !folders.empty()) return Fill(package, folders);
  }
  std::fprintf(stderr, "usage: tarnwick_stage fill --package=NAME FOLDER...\n       tarnwick_stage close\n");
  return 2;
}
