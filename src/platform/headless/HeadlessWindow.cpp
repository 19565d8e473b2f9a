/*
 * Plays a dialog's window in memory, turning a test's actions into messages for the dialog's
 * Dispatch and keeping what the dialog sets or draws. Open must come first, since commands, typing
 * and painting return false until then. Clicks go through Command, while typing goes through
 * SetItemText, which stores the text and then notifies the dialog. EndDialog closes the window to
 * further actions.
 */
#include "platform/headless/HeadlessWindow.h"

namespace tarnwick {

class HeadlessWindow::HeadlessPainter : public Painter {
 public:
  explicit HeadlessPainter(HeadlessWindow& window) : m_window(window) {}
  void EraseIconBackground() override { ++m_window.m_erases; }
  void DrawIcon(IconHandle icon, Point at) override { m_window.m_drawn.push_back({icon, at}); }

 private:
  HeadlessWindow& m_window;
};

HeadlessWindow::HeadlessWindow(Dialog& dialog, std::vector<HeadlessControl> controls, MessageBoxOwner& messageBoxes)
    : m_dialog(dialog), m_controls(std::move(controls)), m_messageBoxes(messageBoxes),
      m_painter(std::make_unique<HeadlessPainter>(*this)) {
  // The parameter has been moved from by now, so the loop reads the member.
  for (const HeadlessControl& control : m_controls) {
    if (control.kind == ControlKind::ListBox) m_lists[control.id] = std::make_unique<HeadlessListBox>();
  }
}

// The dialog is used here, so it must outlive the window.
HeadlessWindow::~HeadlessWindow() { m_dialog.Detach(); }

void HeadlessWindow::Open() {
  // Set before OnInitDialog so that edit text set there already raises a change; an EndDialog from
  // there still leaves the window closed.
  m_open = true;
  m_dialog.Attach(this);
  m_dialog.OnInitDialog();
}

const HeadlessControl* HeadlessWindow::Find(int id) const {
  for (const HeadlessControl& control : m_controls) {
    if (control.id == id) return &control;
  }
  return nullptr;
}

bool HeadlessWindow::Command(int id, int code) {
  if (!m_open || !m_enabled) return false;
  return m_dialog.Dispatch(DialogMessage::Command, id, code);
}

bool HeadlessWindow::Click(int id) {
  const HeadlessControl* control = Find(id);
  if (!control || control->kind != ControlKind::Button) return false;
  return Command(id, kClicked);
}

bool HeadlessWindow::Type(int id, const std::u16string& text) {
  if (!m_open || !m_enabled) return false;
  SetItemText(id, text);
  return true;
}

// Throws std::out_of_range for an id without a list box, where GetListBox gives null.
HeadlessListBox& HeadlessWindow::List(int id) { return *m_lists.at(id); }

bool HeadlessWindow::Paint() {
  // Being disabled does not stop painting, unlike commands and typing.
  if (!m_open) return false;
  return m_dialog.Dispatch(DialogMessage::Paint, 0, 0);
}

std::u16string HeadlessWindow::GetItemText(int id) const {
  auto it = m_texts.find(id);
  return it == m_texts.end() ? std::u16string() : it->second;
}

void HeadlessWindow::SetItemText(int id, const std::u16string& text) {
  const HeadlessControl* control = Find(id);
  if (!control) return;
  // Stored before the dispatch, so a handler that reads the field back sees the new text.
  m_texts[id] = text;
  if (control->kind == ControlKind::Edit && m_open) m_dialog.Dispatch(DialogMessage::Command, id, kEditChange);
}

ListBox* HeadlessWindow::GetListBox(int id) {
  auto it = m_lists.find(id);
  return it == m_lists.end() ? nullptr : it->second.get();
}

void HeadlessWindow::EndDialog(intptr_t result) {
  // As on Windows the run ends once the handler returns; the window stays
  // usable to the handler until then.
  m_result = result;
  m_open = false;
}

Painter* HeadlessWindow::BeginPaint() { return m_painter.get(); }

MessageAnswer HeadlessWindow::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                          MessageButtons buttons) {
  return m_messageBoxes.ShowMessage(text, caption, buttons);
}

}  // namespace tarnwick
