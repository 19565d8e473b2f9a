#pragma once
// Message boxes over MessageBoxW, owned by the main window.
#include <string>

#include "platform/MessageBox.h"

namespace tarnwick {

class Win32MessageBoxes : public MessageBoxOwner {
 public:
  // owner is the HWND of the window that the boxes disable while they are up.
  explicit Win32MessageBoxes(void* owner = nullptr) : m_owner(owner) {}
  // The main window's handle exists only once the window does.
  void SetOwner(void* owner) { m_owner = owner; }

  MessageAnswer ShowMessage(const std::u16string& text, const std::u16string& caption = {},
                            MessageButtons buttons = MessageButtons::Ok) override;

 private:
  void* m_owner;
};

// The executable's file name without its extension.
std::u16string ApplicationName();
// The same rule for a given module path.
std::u16string ApplicationNameOf(const std::u16string& modulePath);

}  // namespace tarnwick
