/*
 * Answers false for each path without touching the file system.
 */
#include "cli/common/DeviceFile.h"

namespace tarnwick {

bool IsWindowsDevice(const std::filesystem::path&) { return false; }

}  // namespace tarnwick
