#include "pack/Destination.h"

namespace tarnwick {

void AppendPakExtension(std::u16string& path) { path += u".pak"; }

std::u16string ComposeDestination(const std::u16string& rootDir, const std::u16string& packageName) {
  std::u16string path = rootDir + packageName;
  if (path.find(u".pak") == std::u16string::npos) AppendPakExtension(path);
  return path;
}

}  // namespace tarnwick
