// The C interface's Windows-only entry: paths in UTF-16 as Windows gives them.
#include <filesystem>
#include <string>

#include "CInterfaceShared.h"

extern "C" tarnwick_pak* TARNWICK_CALL tarnwick_pak_open_w(const wchar_t* path, char* error, size_t error_size) {
  using namespace tarnwick::pak;
  return c_interface::OpenGuarded(path, error, error_size, [&] {
    const std::wstring wide(path);
    return c_interface::OpenPackage(std::filesystem::path(wide),
                                    NameToUtf8(std::u16string(wide.begin(), wide.end())), error, error_size);
  });
}
