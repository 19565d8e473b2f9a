#pragma once
// A sorted, multiple-selection list box in memory.
#include <string>
#include <vector>

#include "platform/ListBox.h"

namespace tarnwick {

class HeadlessListBox : public ListBox {
 public:
  int AddString(const std::u16string& line) override;
  int GetCount() const override { return static_cast<int>(m_lines.size()); }
  std::u16string GetText(int index) const override;
  bool GetSel(int index) const override;
  int GetSelCount() const override;
  void DeleteString(int index) override;
  void ResetContent() override { m_lines.clear(); }

  // A control out of memory: every AddString fails.
  bool refuseLines = false;

  // What a click on a line does: toggle its selection.
  void ToggleSel(int index);
  std::vector<std::u16string> Lines() const;

 private:
  struct Line {
    std::u16string text;
    bool selected = false;
  };
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  std::vector<Line> m_lines;
};

// The list's collation: letters compare without case, as the system's
// sorted list boxes do; ties keep the order in which lines came.
bool ListCollatesBefore(const std::u16string& a, const std::u16string& b);

}  // namespace tarnwick
