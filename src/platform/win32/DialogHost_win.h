#pragma once
// Runs a Dialog as a real modal dialog from its template. One static dialog
// procedure keeps the host in the window's user data and forwards commands
// and paint requests to the dialog's message map.
#include <windows.h>

#include <map>
#include <memory>

#include "platform/Dialog.h"

namespace tarnwick {

class Win32ListBox;

class Win32DialogHost : public DialogWindow {
 public:
  // Returns the value the dialog ended with, or -1 when it could not be shown.
  static intptr_t RunModal(Dialog& dialog, HWND owner = nullptr);

  HWND Handle() const { return m_hwnd; }

  std::u16string GetItemText(int id) const override;
  void SetItemText(int id, const std::u16string& text) override;
  ListBox* GetListBox(int id) override;
  void EnableWindow(bool enable) override;
  bool IsWindowEnabled() const override;
  void UpdateWindow() override;
  void SetIcons(IconHandle big, IconHandle small) override;
  void EndDialog(intptr_t result) override;
  bool IsIconic() const override;
  Size ClientSize() const override;
  Size StandardIconSize() const override;
  Painter* BeginPaint() override;
  void EndPaint() override;
  void DefaultPaint() override { m_defaultPaint = true; }
  MessageAnswer ShowMessage(const std::u16string& text, const std::u16string& caption,
                            MessageButtons buttons) override;
  std::u16string GetCaption() const override;
  void SetCaption(const std::u16string& text) override;
  void KeepAnswering() override;
  void HoldSessionEnd(const std::u16string& reason) override;
  void ReleaseSessionEnd() override;

 private:
  class Win32Painter;
  explicit Win32DialogHost(Dialog& dialog);
  ~Win32DialogHost() override;
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  Dialog& m_dialog;
  HWND m_hwnd = nullptr;
  std::map<int, std::unique_ptr<Win32ListBox>> m_lists;
  std::unique_ptr<Win32Painter> m_painter;
  bool m_defaultPaint = false;
  bool m_sessionHeld = false;
  bool m_reasonGiven = false;
};

}  // namespace tarnwick
