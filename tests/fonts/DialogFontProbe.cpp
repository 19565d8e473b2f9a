// tarnwick_font_probe PATH-TO-Tarnwick.exe
//
// Asks the Wine prefix (or Windows) it runs in whether the fonts Tarnwick's
// windows get can draw their Chinese texts. It builds dialogs 102 and 131
// from the exe's own templates, hidden, and checks every control's text in
// the font that control really got; then the message-box font with the
// program's message texts. One line per text: the face asked for, the face
// the system resolved, and how many of its characters have no glyph there.
// Exits 0 when every character has a glyph, 1 when one lacks it, 2 when the
// exe cannot be read.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kMainDialog = 102;
constexpr int kPasswordDialog = 131;
constexpr WORD kChinesePrc = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
  return out;
}

// Characters of text that the font has no glyph for; -1 when it cannot tell.
int MissingGlyphs(HFONT font, const std::wstring& text, std::wstring* face) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t name[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, name);
  *face = name;
  std::vector<WORD> glyphs(text.size());
  int missing = -1;
  if (GetGlyphIndicesW(dc, text.c_str(), static_cast<int>(text.size()), glyphs.data(),
                       GGI_MARK_NONEXISTING_GLYPHS) != GDI_ERROR) {
    missing = 0;
    for (WORD glyph : glyphs) missing += glyph == 0xFFFF ? 1 : 0;
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  return missing;
}

bool HasChinese(const std::wstring& text) {
  for (wchar_t c : text) {
    if (c >= 0x3000) return true;
  }
  return false;
}

struct Report {
  bool allDrawn = true;
  void Line(const char* where, const std::wstring& asked, HFONT font, const std::wstring& text) {
    std::wstring face;
    const int missing = MissingGlyphs(font, text, &face);
    std::printf("%-16s %-16s -> %-22s %s: %s\n", where, Utf8(asked).c_str(), Utf8(face).c_str(),
                missing == 0 ? "all glyphs" : missing < 0 ? "UNKNOWN" : "MISSING GLYPHS", Utf8(text).c_str());
    if (missing != 0) allDrawn = false;
  }
};

INT_PTR CALLBACK QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::wstring TextOf(HWND hwnd) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The face a DIALOGEX template with DS_SETFONT names, read from the template.
std::wstring TemplateFace(const std::vector<BYTE>& bytes) {
  const auto* words = reinterpret_cast<const WORD*>(bytes.data());
  size_t at = 13;  // after the fixed part: 26 bytes
  for (int field = 0; field < 3; ++field) {  // menu, class, caption
    if (words[at] == 0xFFFF) {
      at += 2;
    } else {
      while (words[at]) ++at;
      ++at;
    }
  }
  at += 3;  // point size, weight, italic and charset
  return reinterpret_cast<const wchar_t*>(words + at);
}

bool ProbeDialog(HMODULE exe, int number, Report& report) {
  HRSRC found = FindResourceExW(exe, MAKEINTRESOURCEW(5), MAKEINTRESOURCEW(number), kChinesePrc);
  if (!found) {
    std::fprintf(stderr, "font probe: dialog %d is not in the exe\n", number);
    return false;
  }
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(exe, found)));
  std::vector<BYTE> bytes(data, data + SizeofResource(exe, found));
  // Hidden: the check needs the fonts, not a window on the screen.
  DWORD style;
  std::memcpy(&style, bytes.data() + 12, sizeof style);
  style &= ~static_cast<DWORD>(WS_VISIBLE);
  std::memcpy(bytes.data() + 12, &style, sizeof style);
  HWND dialog = CreateDialogIndirectParamW(GetModuleHandleW(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEW>(bytes.data()), nullptr, QuietDialog, 0);
  if (!dialog) {
    std::fprintf(stderr, "font probe: dialog %d could not be created (error %lu)\n", number,
                 static_cast<unsigned long>(GetLastError()));
    return false;
  }
  const std::wstring asked = TemplateFace(bytes);
  char where[32];
  std::snprintf(where, sizeof where, "dialog %d", number);
  auto font = reinterpret_cast<HFONT>(SendMessageW(dialog, WM_GETFONT, 0, 0));
  report.Line(where, asked, font, TextOf(dialog));
  for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    std::wstring text = TextOf(child);
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    // The list shows stored names, which are often Chinese; it has no text of its own.
    if (lstrcmpiW(className, L"ListBox") == 0) text = L"界面\\按钮.png";
    if (!HasChinese(text)) continue;
    report.Line(where, asked, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), text);
  }
  DestroyWindow(dialog);
  return true;
}

void ProbeMessageBoxFont(Report& report) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  HFONT font = CreateFontIndirectW(&metrics.lfMessageFont);
  for (const wchar_t* text : {L"打包成功！", L"目标文件已存在，确定要覆盖吗？"}) {
    report.Line("message box", metrics.lfMessageFont.lfFaceName, font, text);
  }
  DeleteObject(font);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarnwick_font_probe PATH-TO-Tarnwick.exe\n");
    return 2;
  }
  HMODULE exe = LoadLibraryExW(argv[1], nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!exe) {
    std::fprintf(stderr, "font probe: cannot read %s\n", Utf8(argv[1]).c_str());
    return 2;
  }
  Report report;
  const bool read = ProbeDialog(exe, kMainDialog, report) && ProbeDialog(exe, kPasswordDialog, report);
  ProbeMessageBoxFont(report);
  FreeLibrary(exe);
  if (!read) return 2;
  if (!report.allDrawn) {
    std::printf("font probe: some Chinese texts would be drawn as empty boxes\n");
    return 1;
  }
  return 0;
}
