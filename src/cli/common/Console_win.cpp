/*
 * Sends output and error text to the Windows console or to wherever the standard handles are
 * redirected. Out keeps the first write error in m_outError instead of returning it, so a caller
 * learns of lost output only from FinishOut, which flushes stdout at most once. Err flushes at
 * once and reports nothing. AskHidden opens the console by name, so it works even with stdin and
 * stdout redirected.
 */
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "cli/common/Console.h"
#include "platform/Text.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

namespace {

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// A console shows UTF-16 written to it; a pipe or file gets UTF-8 bytes.
// False when the text did not all get out.
bool WriteText(FILE* stream, DWORD handleId, const std::string& text) {
  HANDLE handle = GetStdHandle(handleId);
  if (IsConsole(handle)) {
    // WriteConsoleW bypasses the stdio buffer, so text still waiting there would come out after
    // this text.
    std::fflush(stream);
    const std::u16string wide = Utf8ToUtf16(text);
    DWORD written = 0;
    return WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
           written == wide.size();
  }
  return std::fwrite(text.data(), 1, text.size(), stream) == text.size();
}

class WindowsConsole : public Console {
 public:
  WindowsConsole() {
    // The same bytes as on Linux: "\n" stays "\n" on a pipe.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    _setmode(_fileno(stdin), _O_BINARY);
  }
  void Out(const std::string& text) override {
    m_wrote = true;
    // Cleared so that an old errno is not taken for this failure; a failed WriteConsoleW sets
    // none, and EIO stands in.
    errno = 0;
    if (!WriteText(stdout, STD_OUTPUT_HANDLE, text) && !m_outError) m_outError = errno ? errno : EIO;
  }
  bool FinishOut(std::string& reason) override {
    if (m_wrote && !m_finished) {
      m_finished = true;
      errno = 0;
      // fwrite may only fill the buffer, so a full disk can first show at this flush; ferror
      // catches a failure from an earlier write.
      if ((std::fflush(stdout) != 0 || std::ferror(stdout)) && !m_outError) m_outError = errno ? errno : EIO;
    }
    if (m_outError) reason = std::generic_category().message(m_outError);
    return m_outError == 0;
  }
  void Err(const std::string& text) override {
    WriteText(stderr, STD_ERROR_HANDLE, text);
    std::fflush(stderr);
  }
  bool ErrIsTerminal() override { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }
  bool OutIsTerminal() override { return IsConsole(GetStdHandle(STD_OUTPUT_HANDLE)); }

 private:
  bool m_wrote = false;
  bool m_finished = false;
  int m_outError = 0;

 public:

  bool ReadInputLine(std::string& line) override { return ReadStandardInputLine(line); }
  bool IsStandardInput(const std::u16string& path) override { return PathIsStandardInput(path); }

  bool AskHidden(const std::string& prompt, std::u16string& answer) override {
    const UniqueHandle inHandle(CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    const UniqueHandle outHandle(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
    HANDLE in = inHandle.Get();
    HANDLE out = outHandle.Get();
    DWORD mode = 0;
    bool ok = IsConsole(out) && inHandle.IsValid() && GetConsoleMode(in, &mode);
    if (ok) {
      const std::u16string shown = Utf8ToUtf16(prompt);
      DWORD count = 0;
      WriteConsoleW(out, shown.data(), static_cast<DWORD>(shown.size()), &count, nullptr);
      ok = SetConsoleMode(in, (mode | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~ENABLE_ECHO_INPUT) != 0;
      answer.clear();
      wchar_t unit = 0;
      // Reading single units puts no limit on the answer's length. "ab" and Enter arrive as a, b,
      // \r, \n: the \r is dropped and the \n ends the loop.
      while (ok && ReadConsoleW(in, &unit, 1, &count, nullptr) && count == 1 && unit != L'\n') {
        if (unit != L'\r') answer += static_cast<char16_t>(unit);
      }
      ok = ok && unit == L'\n';
      SetConsoleMode(in, mode);
      // With echo off, Enter did not move the cursor, so the line break is written here.
      WriteConsoleW(out, L"\r\n", 2, &count, nullptr);
    }
    return ok;
  }
};

}  // namespace

std::unique_ptr<Console> MakeSystemConsole() { return std::make_unique<WindowsConsole>(); }

bool NamesStandardInput(const std::u16string& path) {
  (void)path;
  return false;
}

OutputName ClassifyOutput(const std::u16string& output) {
  // Only the exact text "-" counts; "./-" is a file.
  return output == u"-" ? OutputName::StandardOutput : OutputName::File;
}

std::u16string StandardOutputPath() { return {}; }

}  // namespace tarnwick
