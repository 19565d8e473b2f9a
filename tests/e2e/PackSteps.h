#pragma once
// Steps of the pack command that several scenarios take the same way.
#include <string>

#include "Driver.h"
#include "res/resource.h"

namespace tarnwick::e2e {

// Presses pack with this name and waits for the password prompt; null when
// none comes.
inline HWND PackAndWaitForPrompt(const App& app, const std::wstring& name) {
  SetText(app.Item(IDC_PACK_NAME), name);
  Click(app.Item(IDOK));
  return app.WaitForWindow(WideFrom("密码"));
}

}  // namespace tarnwick::e2e
