#pragma once
// Directory enumeration over FindFirstFileW and FindNextFileW.
#include <memory>

#include "platform/FileFind.h"

namespace tarnwick {

class Win32FileFinder : public FileFinder {
 public:
  std::unique_ptr<FileFind> NewFind() override;
};

}  // namespace tarnwick
