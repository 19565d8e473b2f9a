#pragma once
// Functions looked up at run time because Windows XP lacks them. On x86 the
// calling convention is part of each type below: a wrong one would still
// compile behind GetProcAddress and unbalance the stack at every call, so
// the 32-bit tests compare these types with the system's own declarations.
#include <windows.h>
#include <objbase.h>

namespace tarnwick::late_bound {

using CompareStringOrdinalFn = int(WINAPI*)(LPCWCH, int, LPCWCH, int, BOOL);
using RegisterApplicationRestartFn = HRESULT(WINAPI*)(PCWSTR, DWORD);
using SHCreateItemFromParsingNameFn = HRESULT(WINAPI*)(PCWSTR, IBindCtx*, REFIID, void**);
using ShutdownBlockReasonCreateFn = BOOL(WINAPI*)(HWND, LPCWSTR);
using ShutdownBlockReasonDestroyFn = BOOL(WINAPI*)(HWND);

// `name` in a module the process has already loaded, or null.
template <typename Fn>
Fn Find(const wchar_t* module, const char* name) {
  HMODULE loaded = GetModuleHandleW(module);
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(loaded ? GetProcAddress(loaded, name) : nullptr));
}

}  // namespace tarnwick::late_bound
