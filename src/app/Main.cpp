#include <windows.h>

#include "platform/win32/WinApp_win.h"

// Arguments are not read: every start begins the same way.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return tarnwick::WinApp::RunCurrent(); }
