// Trees that Win32's path rules would bend: folders past MAX_PATH, which the
// walk leaves out and names once, and names that Win32 would rewrite, which
// must be packed with their own bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Choosers.h"
#include "PackSteps.h"
#include "res/resource.h"
#include "support/CaseTrace.h"
#include "support/PackReader.h"

namespace tarnwick::e2e {
namespace {

constexpr int kLevels = 26;
// The walk asks for folder + "//*.*" and gives up at 260 units.
constexpr size_t kPatternLimit = 260;
constexpr size_t kPatternTail = 5;

std::wstring LevelName(wchar_t chain, int level) {
  std::wstring name = std::wstring(1, chain) + L"level" + std::to_wstring(level);
  name.resize(41, L'x');
  return name;
}

std::string Show(std::vector<std::wstring> lines) {
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const std::wstring& line : lines) out += Utf8(line) + "|";
  return out;
}

TEST(FoldersPastThePathLimit, AreLeftOutAndNamedOnceAfterTheList) {
  // The single message and the counted one for two chains; in the second the
  // first folder named is whichever chain the folder walk meets first.
  for (const std::wstring chains : {L"a", L"ab"}) {
    CASE_TRACE(Utf8(chains));
    // Wine's browser shows nothing inside a Wine prefix, where the temp
    // folder lives: the tree is made under the driver's working folder.
    WorkDir outside(L"build");
    const std::wstring root = outside.Path() + L"\\deep";
    ASSERT_TRUE(MakeDirLiteral(root));
    ASSERT_TRUE(WriteLiteral(root + L"\\f0.txt", "0"));
    for (wchar_t chain : chains) {
      std::wstring folder = root;
      for (int level = 1; level <= kLevels; ++level) {
        folder += L"\\" + LevelName(chain, level);
        ASSERT_TRUE(MakeDirLiteral(folder)) << level;
        ASSERT_TRUE(WriteLiteral(folder + L"\\f" + std::to_wstring(level) + L".txt", "x")) << level;
      }
    }
    WorkDir dir;
    std::unique_ptr<App> app = App::Start(dir.Path());
    ASSERT_TRUE(app);
    HWND list = app->Item(IDC_FILE_LIST);
    Click(app->Item(IDC_BROWSE_ROOT));
    std::wstring error;
    ASSERT_TRUE(PickFolderInBrowser(*app, root, false, &error)) << Utf8(error);
    const MessageBoxSeen box = WaitForMessageBox(*app);
    ASSERT_TRUE(box.hwnd) << "no message; " << LineCount(list) << " lines";
    // The list is filled before the message comes.
    const std::vector<std::wstring> linesAtMessage = ListLines(list);
    ASSERT_TRUE(Answer(box.hwnd, IDOK));

    // Expected from the field, which spells the root as the walk does; it is
    // set once the message is answered.
    struct FieldIs {
      HWND field;
      std::wstring wanted;
    } rootSet{app->Item(IDC_ROOT_DIR), root + L"\\"};
    WaitUntil(kWaitMs, [](void* self) {
      const auto* f = static_cast<FieldIs*>(self);
      return _wcsicmp(Text(f->field).c_str(), f->wanted.c_str()) == 0;
    }, &rootSet);
    const std::wstring field = Text(app->Item(IDC_ROOT_DIR));
    ASSERT_EQ(_wcsicmp(field.c_str(), (root + L"\\").c_str()), 0) << Utf8(field);
    std::vector<std::wstring> reachable = {L"f0.txt"};
    std::vector<std::wstring> firstLeftOut;
    for (wchar_t chain : chains) {
      std::wstring relative;
      for (int level = 1; level <= kLevels; ++level) {
        relative += (level > 1 ? L"\\" : L"") + LevelName(chain, level);
        if (field.size() + relative.size() + kPatternTail >= kPatternLimit) {
          firstLeftOut.push_back(field + relative);
          break;
        }
        reachable.push_back(relative + L"\\f" + std::to_wstring(level) + L".txt");
      }
    }
    ASSERT_EQ(firstLeftOut.size(), chains.size()) << "the tree does not reach the limit";

    EXPECT_EQ(Show(linesAtMessage), Show(reachable));
    std::vector<std::string> texts;
    for (const std::wstring& folder : firstLeftOut) {
      const std::string count = chains.size() > 1 ? "等" + std::to_string(chains.size()) + "个文件夹" : "";
      texts.push_back("文件夹" + Utf8(folder) + count + "无法读取，未添加");
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), Utf8(box.text)), texts.end()) << Utf8(box.text);
    EXPECT_EQ(Utf8(box.caption), "Tarnwick");
    EXPECT_FALSE(box.hasCancel);
    EXPECT_TRUE(app->NoOtherWindowFor(1000)) << "the message comes once";
    EXPECT_EQ(LineCount(list), static_cast<int>(reachable.size()));
  }
}

std::vector<uint8_t> FileBytes(const std::wstring& path) {
  std::ifstream in(std::filesystem::path(path), std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(NamesWin32WouldRewrite, ArePackedWithTheirOwnBytes) {
  struct Source {
    const wchar_t* name;
    std::string bytes;
  };
  const Source sources[] = {
      {L"name", "plain"},
      {L"name.", "with a trailing dot"},
      {L"name ", "with a trailing space"},
      {L"nul.txt", "not the null device"},
      {L"COM1.log", "not a serial port"},
      {L"sub\\inner.txt", "in sub"},
      {L"sub.\\inner.txt", "in sub with a dot"},
  };
  WorkDir dir;
  const std::wstring odd = dir.Path() + L"\\odd";
  for (const wchar_t* folder : {L"", L"\\sub", L"\\sub."}) ASSERT_TRUE(MakeDirLiteral(odd + folder)) << Utf8(folder);
  std::vector<std::wstring> expected;
  for (const Source& s : sources) {
    ASSERT_TRUE(WriteLiteral(odd + L"\\" + s.name, s.bytes)) << Utf8(s.name);
    expected.push_back(std::wstring(L"odd\\") + s.name);
  }
  std::unique_ptr<App> app = App::Start(dir.Path());
  ASSERT_TRUE(app);
  HWND list = app->Item(IDC_FILE_LIST);
  Click(app->Item(IDC_ADD_FOLDER));
  std::wstring error;
  ASSERT_TRUE(PickFolderInBrowser(*app, L"odd", true, &error)) << Utf8(error);
  EXPECT_TRUE(WaitForLineCount(list, static_cast<int>(expected.size()))) << Show(ListLines(list));
  EXPECT_EQ(Show(ListLines(list)), Show(expected));

  HWND prompt = PackAndWaitForPrompt(*app, L"odd");
  ASSERT_TRUE(prompt) << "no password prompt";
  ASSERT_TRUE(Answer(prompt, IDOK));
  const MessageBoxSeen box = WaitForMessageBox(*app);
  ASSERT_TRUE(box.hwnd) << "no message";
  EXPECT_EQ(Utf8(box.text), "打包成功！");
  ASSERT_TRUE(Answer(box.hwnd, IDOK));

  const test::ReadPackage package = test::ParsePackage(FileBytes(dir.Path() + L"\\odd.pak"));
  ASSERT_EQ(package.defect, "");
  std::vector<std::wstring> packed;
  for (const test::ReadRecord& record : package.records) {
    const std::wstring name(record.name.begin(), record.name.end());
    packed.push_back(name);
    for (const Source& s : sources) {
      if (name != std::wstring(L"odd\\") + s.name) continue;
      CASE_TRACE(Utf8(name));
      EXPECT_EQ(record.data, std::vector<uint8_t>(s.bytes.begin(), s.bytes.end()));
    }
  }
  EXPECT_EQ(Show(packed), Show(expected));
}

}  // namespace
}  // namespace tarnwick::e2e
