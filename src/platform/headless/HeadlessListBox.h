#pragma once
// A sorted, multiple-selection list box in memory.
#include <ostream>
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
  void ResetContent() override;
  void SetRedraw(bool redraw) override;
  void Redraw() override;

  // A control out of memory: every AddString fails.
  bool refuseLines = false;

  // Drawing as the real control does it. A change made while drawing is on
  // is drawn by itself; one made while it is off waits for the next Redraw.
  // A batch runs from drawing off to drawing on again.
  struct Batch {
    int changes = 0;
    bool drawnAfter = false;  // Redraw came once drawing was on again
    bool operator==(const Batch& other) const {
      return changes == other.changes && drawnAfter == other.drawnAfter;
    }
    friend std::ostream& operator<<(std::ostream& out, const Batch& batch) {
      return out << "{" << batch.changes << " changes, " << (batch.drawnAfter ? "drawn" : "not drawn") << "}";
    }
  };
  bool Drawing() const { return m_drawing; }
  const std::vector<Batch>& Batches() const { return m_batches; }
  int ChangesDrawnOneByOne() const { return m_changesDrawn; }
  int Draws() const { return m_draws; }
  // Starts the record afresh, e.g. after a test's own set-up.
  void ForgetDrawing();

  // What a click on a line does: toggle its selection.
  void ToggleSel(int index);
  std::vector<std::u16string> Lines() const;

 private:
  struct Line {
    std::u16string text;
    bool selected = false;
  };
  bool Valid(int index) const { return index >= 0 && index < GetCount(); }
  void Changed();
  std::vector<Line> m_lines;
  bool m_drawing = true;
  std::vector<Batch> m_batches;
  int m_changesDrawn = 0;
  int m_draws = 0;
};

// The list's collation: letters compare without case, as the system's
// sorted list boxes do; ties keep the order in which lines came.
bool ListCollatesBefore(const std::u16string& a, const std::u16string& b);

}  // namespace tarnwick
