#pragma once
#include "platform/Dialog.h"

namespace tarnwick {

// Where the icon goes in a minimised window's client area: centred, with
// C++'s truncation toward zero (a 0x0 client puts a 32x32 icon at -15,-15).
inline Point MinimisedIconPosition(Size client, Size icon) {
  return {(client.cx - icon.cx + 1) / 2, (client.cy - icon.cy + 1) / 2};
}

}  // namespace tarnwick
