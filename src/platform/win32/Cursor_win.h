#pragma once
#include <windows.h>

#include "platform/Cursor.h"

namespace tarnwick {

// The system's cursor. Without a message loop running, nothing else sets it,
// so the wait cursor stays for the whole of a command.
class Win32Cursor : public Cursor {
 protected:
  void Show(CursorShape shape) override;

 private:
  HCURSOR m_normal = nullptr;
};

}  // namespace tarnwick
