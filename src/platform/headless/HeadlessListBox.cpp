/*
 * Keeps list lines in memory in sorted order, with a selection flag on each, and records how
 * changes to them would reach the screen. Adding, deleting and clearing report to Changed, which
 * counts the change as drawn at once or adds it to the batch opened by SetRedraw(false). A later
 * Redraw marks the newest batch as drawn, so off, three adds, on, Redraw leaves one batch of 3
 * changes, drawn.
 */
#include "platform/headless/HeadlessListBox.h"

#include <algorithm>

namespace tarnwick {

namespace {
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }
}  // namespace

bool ListCollatesBefore(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return Fold(x) < Fold(y); });
}

int HeadlessListBox::AddString(const std::u16string& line) {
  if (refuseLines) return -2;  // LB_ERRSPACE
  // upper_bound lands after lines that compare equal: adding "A" to "a", "C" gives index 1, and
  // the lines from there on move up by one.
  auto at = std::upper_bound(m_lines.begin(), m_lines.end(), line,
                             [](const std::u16string& text, const Line& l) { return ListCollatesBefore(text, l.text); });
  at = m_lines.insert(at, Line{line, false});
  Changed();
  return static_cast<int>(at - m_lines.begin());
}

std::u16string HeadlessListBox::GetText(int index) const {
  return Valid(index) ? m_lines[static_cast<size_t>(index)].text : std::u16string();
}

bool HeadlessListBox::GetSel(int index) const { return Valid(index) && m_lines[static_cast<size_t>(index)].selected; }

int HeadlessListBox::GetSelCount() const {
  return static_cast<int>(std::count_if(m_lines.begin(), m_lines.end(), [](const Line& l) { return l.selected; }));
}

void HeadlessListBox::DeleteString(int index) {
  if (!Valid(index)) return;
  m_lines.erase(m_lines.begin() + index);
  Changed();
}

void HeadlessListBox::ResetContent() {
  m_lines.clear();
  Changed();
}

void HeadlessListBox::SetRedraw(bool redraw) {
  if (redraw == m_drawing) return;
  m_drawing = redraw;
  if (!redraw) m_batches.push_back({});
}

void HeadlessListBox::Redraw() {
  ++m_draws;
  // A Redraw while drawing is off is counted but marks no batch.
  if (m_drawing && !m_batches.empty()) m_batches.back().drawnAfter = true;
}

void HeadlessListBox::ForgetDrawing() {
  m_batches.clear();
  m_changesDrawn = 0;
  m_draws = 0;
  // Changed writes to the newest batch while drawing is off, so one must exist.
  if (!m_drawing) m_batches.push_back({});
}

void HeadlessListBox::Changed() {
  if (m_drawing) {
    ++m_changesDrawn;
  } else {
    ++m_batches.back().changes;
  }
}

void HeadlessListBox::ToggleSel(int index) {
  if (Valid(index)) m_lines[static_cast<size_t>(index)].selected = !m_lines[static_cast<size_t>(index)].selected;
}

std::vector<std::u16string> HeadlessListBox::Lines() const {
  std::vector<std::u16string> out;
  for (const Line& l : m_lines) out.push_back(l.text);
  return out;
}

}  // namespace tarnwick
