#include "platform/ListBox.h"

namespace tarnwick {

void ListBoxRef::Bind(ListBox* box) {
  if (box == m_box) return;
  // A newly bound control takes on the drawing state of the open batches.
  m_box = box;
  m_drawingOff = false;
  Change(m_batches, m_shownOver);
}

void ListBoxRef::Change(int batches, int shownOver) {
  m_batches = batches;
  m_shownOver = shownOver;
  const bool off = m_batches > 0 && m_shownOver == 0;
  if (!m_box || off == m_drawingOff) return;
  m_drawingOff = off;
  m_box->SetRedraw(!off);
  // Turning drawing back on shows nothing by itself.
  if (!off) m_box->Redraw();
}

}  // namespace tarnwick
