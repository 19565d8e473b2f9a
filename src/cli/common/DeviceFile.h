#pragma once
// Devices where the library's file status cannot see them.
#include <filesystem>

namespace tarnwick {

// On Windows: whether path leads to a device (NUL, CON, COM1, a pipe...),
// which the library takes for nothing at all. Elsewhere false: the status of
// the path tells a device already.
bool IsWindowsDevice(const std::filesystem::path& path);

}  // namespace tarnwick
