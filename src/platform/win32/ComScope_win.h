#pragma once
// COM in a single-threaded apartment for the length of a scope, as the shell's
// dialogs require; undone only where this scope started it.
#include <objbase.h>

namespace tarnwick {

struct ComScope {
  HRESULT result = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  ComScope() = default;
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result)) CoUninitialize();
  }
};

}  // namespace tarnwick
