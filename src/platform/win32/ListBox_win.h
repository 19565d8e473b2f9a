/*
 * Presents a Win32 list box through the ListBox interface, holding only the window handle.
 */
#pragma once
#include <windows.h>

#include "platform/ListBox.h"

namespace tarnwick {

// A non-owning handle over a list-box control.
class Win32ListBox : public ListBox {
 public:
  explicit Win32ListBox(HWND hwnd) : m_hwnd(hwnd) {}
  int AddString(const std::u16string& line) override;
  int GetCount() const override;
  std::u16string GetText(int index) const override;
  bool GetSel(int index) const override;
  int GetSelCount() const override;
  void DeleteString(int index) override;
  void ResetContent() override;
  void SetRedraw(bool redraw) override;
  void Redraw() override;

 private:
  // Not destroyed here, so the control must outlive the calls made through this object.
  HWND m_hwnd;
};

}  // namespace tarnwick
