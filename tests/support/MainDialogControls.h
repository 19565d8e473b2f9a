#pragma once
// The controls of template 102 in template order, for windows that are not
// built from the template itself (the headless window).
#include <vector>

#include "platform/headless/HeadlessWindow.h"
#include "res/resource.h"

namespace tarnwick {

inline std::vector<HeadlessControl> MainDialogControls() {
  return {
      {IDC_ADD_FOLDER, ControlKind::Button},  {IDC_EXIT, ControlKind::Button},
      {-1, ControlKind::Static},              {IDC_PACK_NAME, ControlKind::Edit},
      {IDOK, ControlKind::Button},            {IDC_FILE_LIST, ControlKind::ListBox},
      {IDC_ADD_FILES, ControlKind::Button},   {IDC_DELETE_FILES, ControlKind::Button},
      {IDC_BROWSE_ROOT, ControlKind::Button}, {IDC_ROOT_DIR, ControlKind::Edit},
      {-1, ControlKind::Static},              {IDC_CLEAR_LIST, ControlKind::Button},
  };
}

}  // namespace tarnwick
