#pragma once
// The list-box operations the commands rely on. Positions count from 0 in
// display order; a sorted list places each added line itself.
#include <string>

#include "platform/LineSink.h"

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
  // While drawing is off, changes are kept but not shown: a shown list that
  // draws itself (and its scroll bar) for every line takes milliseconds a line.
  virtual void SetRedraw(bool redraw) = 0;
  // Draws the whole control, frame included, before returning.
  virtual void Redraw() = 0;
};

// A non-owning handle that is bound to the real control once the window
// exists; until then, and after the window has gone, it does nothing.
class ListBoxRef : public LineSink {
 public:
  void Bind(ListBox* box);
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
  friend class ListBatch;
  friend class ListDrawnMeanwhile;
  // Drawing is off while a batch is open and nothing is shown over the list.
  void Change(int batches, int shownOver);

  ListBox* m_box = nullptr;
  bool m_everyLineAdded = true;
  int m_batches = 0;
  int m_shownOver = 0;
  bool m_drawingOff = false;
};

// Many changes to the list, drawn once: the control does not draw while a
// batch is open, and the outermost batch draws it whole as it closes.
class ListBatch {
 public:
  explicit ListBatch(ListBoxRef& list) : m_list(list) { m_list.Change(m_list.m_batches + 1, m_list.m_shownOver); }
  ~ListBatch() { m_list.Change(m_list.m_batches - 1, m_list.m_shownOver); }
  ListBatch(const ListBatch&) = delete;
  ListBatch& operator=(const ListBatch&) = delete;

 private:
  ListBoxRef& m_list;
};

// For a window shown over the list in the middle of a batch (a message box):
// the list is drawn as it now stands, and stops drawing again once the
// window has gone.
class ListDrawnMeanwhile {
 public:
  explicit ListDrawnMeanwhile(ListBoxRef& list) : m_list(list) {
    m_list.Change(m_list.m_batches, m_list.m_shownOver + 1);
  }
  ~ListDrawnMeanwhile() { m_list.Change(m_list.m_batches, m_list.m_shownOver - 1); }
  ListDrawnMeanwhile(const ListDrawnMeanwhile&) = delete;
  ListDrawnMeanwhile& operator=(const ListDrawnMeanwhile&) = delete;

 private:
  ListBoxRef& m_list;
};

}  // namespace tarnwick
