/*
 * Application object whose InitInstance shows the main dialog modally.
 */
#pragma once
#include "platform/win32/WinApp_win.h"

namespace tarnwick {

class CTarnwickApp : public WinApp {
 public:
  CTarnwickApp();
  BOOL InitInstance() override;
};

extern CTarnwickApp theApp;

}  // namespace tarnwick
