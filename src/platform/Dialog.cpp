#include "platform/Dialog.h"

namespace tarnwick {

bool Dialog::Dispatch(DialogMessage message, int id, int code, IconHandle* dragIcon) {
  // Handled, so that the system does nothing of its own with it either. A
  // field's change notice is no command: the dialog's state follows it.
  if (m_commandsHeld && message == DialogMessage::Command && code != kEditChange) return true;
  const MessageMap map = GetMessageMap();
  for (int i = 0; i < map.count; ++i) {
    const Route& route = map.routes[i];
    if (route.message != message) continue;
    if (message == DialogMessage::Command && (route.id != id || route.code != code)) continue;
    if (route.iconHandler) {
      IconHandle icon = (this->*route.iconHandler)();
      if (dragIcon) *dragIcon = icon;
    } else if (route.handler) {
      (this->*route.handler)();
    }
    return true;
  }
  // The base dialog's own commands: OK and Cancel end the run.
  if (message == DialogMessage::Command && code == kClicked) {
    if (id == 1) {
      OnOK();
      return true;
    }
    if (id == 2) {
      OnCancel();
      return true;
    }
  }
  return false;
}

}  // namespace tarnwick
