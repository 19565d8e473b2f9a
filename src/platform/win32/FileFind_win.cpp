#include "platform/win32/FileFind_win.h"

#include <windows.h>
// The interface's member, not the Win32 macro.
#undef FindNextFile

#include <string>

#include "platform/win32/FullPath_win.h"
#include "platform/win32/Win32Helpers_win.h"

namespace tarnwick {

namespace {

constexpr size_t kMaxPattern = MAX_PATH;

class Win32FileFind : public FileFind {
 public:
  ~Win32FileFind() override { Close(); }

  bool FindFile(const std::u16string& pattern) override {
    Close();
    m_foundNoItem = false;
    if (pattern.size() >= kMaxPattern) return false;
    // The folder is fixed now: a later change of the current directory must
    // not move the paths of this enumeration. Its names are kept as they
    // stand, so that "sub." is not read as "sub".
    const size_t separator = pattern.find_last_of(u"\\/");
    const std::u16string folderText = separator == std::u16string::npos ? u"." : pattern.substr(0, separator + 1);
    std::u16string mask = pattern.substr(separator == std::u16string::npos ? 0 : separator + 1);
    std::u16string folder = LiteralAbsolutePath(folderText);
    if (folder.empty()) return false;
    if (folder.back() != u'\\') folder += u'\\';
    // In the literal form "*.*" would ask for a dot; the system's own reading
    // of it matches every name.
    if (mask == u"*.*") mask = u"*";
    m_handle.Reset(FindFirstFileW(Wide(InExtendedForm(folder) + mask), &m_fetched));
    if (!m_handle.IsValid()) {
      m_foundNoItem = GetLastError() == ERROR_FILE_NOT_FOUND;
      return false;
    }
    m_folder = folder;
    m_hasFetched = true;
    return true;
  }

  bool FoundNoItem() const override { return m_foundNoItem; }

  bool FindNextFile() override {
    if (!m_hasFetched) return false;
    m_current = m_fetched;
    m_hasCurrent = true;
    m_hasFetched = FindNextFileW(m_handle.Get(), &m_fetched) != FALSE;
    return m_hasFetched;
  }

  bool IsDots() const override {
    if (!m_hasCurrent) return false;
    const wchar_t* name = m_current.cFileName;
    return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
  }

  bool IsDirectory() const override {
    return m_hasCurrent && (m_current.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  }

  std::u16string GetFilePath() const override {
    if (!m_hasCurrent) return {};
    return m_folder + reinterpret_cast<const char16_t*>(m_current.cFileName);
  }

 private:
  void Close() {
    m_handle.Reset();
    m_hasFetched = false;
    m_hasCurrent = false;
  }

  UniqueFindHandle m_handle;
  WIN32_FIND_DATAW m_fetched{};
  WIN32_FIND_DATAW m_current{};
  bool m_hasFetched = false;
  bool m_hasCurrent = false;
  bool m_foundNoItem = false;
  std::u16string m_folder;
};

}  // namespace

std::unique_ptr<FileFind> Win32FileFinder::NewFind() { return std::make_unique<Win32FileFind>(); }

}  // namespace tarnwick
