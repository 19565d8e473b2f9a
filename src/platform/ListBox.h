#pragma once
// The list-box operations the commands rely on. Positions count from 0 in
// display order; a sorted list places each added line itself.
#include <string>

#include "entries/LineSink.h"

namespace tarnwick {

class ListBox {
 public:
  virtual ~ListBox() = default;
  virtual int AddString(const std::u16string& line) = 0;  // the position it took
  virtual int GetCount() const = 0;
  virtual std::u16string GetText(int index) const = 0;
  virtual bool GetSel(int index) const = 0;
  virtual int GetSelCount() const = 0;
  virtual void DeleteString(int index) = 0;
  virtual void ResetContent() = 0;
};

// A non-owning handle that is bound to the real control once the window
// exists; until then, and after the window has gone, it does nothing.
class ListBoxRef : public LineSink {
 public:
  void Bind(ListBox* box) { m_box = box; }
  bool IsBound() const { return m_box != nullptr; }

  void AddLine(const std::u16string& line) override { AddString(line); }
  int AddString(const std::u16string& line) {
    if (!m_box) return -1;
    const int position = m_box->AddString(line);
    if (position < 0) m_everyLineAdded = false;
    return position;
  }
  // False once the control has refused a line (out of memory): until the
  // list is reset, the lines need not match the entries one for one.
  bool EveryLineAdded() const { return m_everyLineAdded; }
  int GetCount() const { return m_box ? m_box->GetCount() : 0; }
  std::u16string GetText(int index) const { return m_box ? m_box->GetText(index) : std::u16string(); }
  bool GetSel(int index) const { return m_box && m_box->GetSel(index); }
  int GetSelCount() const { return m_box ? m_box->GetSelCount() : 0; }
  void DeleteString(int index) {
    if (m_box) m_box->DeleteString(index);
  }
  // An empty list matches an empty table again.
  void ResetContent() {
    if (m_box) m_box->ResetContent();
    m_everyLineAdded = true;
  }

 private:
  ListBox* m_box = nullptr;
  bool m_everyLineAdded = true;
};

}  // namespace tarnwick
