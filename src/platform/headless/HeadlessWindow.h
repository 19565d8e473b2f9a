#pragma once
// A dialog's window in memory: controls hold text, edit fields report their
// changes at once, message boxes go to a scripted owner, and a test plays
// the user with Click, Type and the keys.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dialog.h"
#include "platform/headless/HeadlessListBox.h"

namespace tarnwick {

enum class ControlKind { Button, Edit, ListBox, Static };

struct HeadlessControl {
  int id;
  ControlKind kind;
};

class HeadlessWindow : public DialogWindow {
 public:
  HeadlessWindow(Dialog& dialog, std::vector<HeadlessControl> controls, MessageBoxOwner& messageBoxes);
  ~HeadlessWindow() override;

  // Creates the window: binds the dialog and runs its initialisation.
  void Open();
  bool IsOpen() const { return m_open; }
  intptr_t Result() const { return m_result; }

  // The user's actions; none reaches a disabled or closed window.
  bool Click(int id);
  bool Type(int id, const std::u16string& text);
  bool PressEnter() { return Command(1, kClicked); }  // no default button: the OK command
  bool PressEscape() { return Command(2, kClicked); }
  bool CloseBox() { return Command(2, kClicked); }
  bool Command(int id, int code);
  HeadlessListBox& List(int id);

  // Painting and minimising, for the icon drawn while minimised.
  void Minimise(Size client) {
    m_iconic = true;
    m_client = client;
  }
  bool Paint();
  struct DrawnIcon {
    IconHandle icon;
    Point at;
  };
  const std::vector<DrawnIcon>& DrawnIcons() const { return m_drawn; }
  int DefaultPaints() const { return m_defaultPaints; }
  int BackgroundErases() const { return m_erases; }
  IconHandle BigIcon() const { return m_bigIcon; }
  IconHandle SmallIcon() const { return m_smallIcon; }
  int Redraws() const { return m_redraws; }

  // DialogWindow
  std::u16string GetItemText(int id) const override;
  void SetItemText(int id, const std::u16string& text) override;
  ListBox* GetListBox(int id) override;
  void EnableWindow(bool enable) override { m_enabled = enable; }
  bool IsWindowEnabled() const override { return m_enabled; }
  void UpdateWindow() override { ++m_redraws; }
  void SetIcons(IconHandle big, IconHandle small) override {
    m_bigIcon = big;
    m_smallIcon = small;
  }
  void EndDialog(intptr_t result) override;
  bool IsIconic() const override { return m_iconic; }
  Size ClientSize() const override { return m_client; }
  Size StandardIconSize() const override { return {32, 32}; }
  Painter* BeginPaint() override;
  void EndPaint() override {}
  void DefaultPaint() override { ++m_defaultPaints; }
  MessageAnswer ShowMessage(const std::u16string& text, const std::u16string& caption,
                            MessageButtons buttons) override;
  std::u16string GetCaption() const override { return m_caption; }
  void SetCaption(const std::u16string& text) override {
    m_caption = text;
    m_captions.push_back(text);
  }
  void KeepAnswering() override {
    ++m_answers;
    if (onKeepAnswering) onKeepAnswering();
  }
  void HoldSessionEnd(const std::u16string& reason) override { m_sessionHold = reason; }
  void ReleaseSessionEnd() override { m_sessionHold.clear(); }
  // The reason the session's end is held for; empty when it is not.
  const std::u16string& SessionHold() const { return m_sessionHold; }

  // What the window went through while commands ran: every caption set, and
  // how often it answered; onKeepAnswering plays what arrives meanwhile.
  const std::vector<std::u16string>& Captions() const { return m_captions; }
  int Answers() const { return m_answers; }
  std::function<void()> onKeepAnswering;

 private:
  class HeadlessPainter;
  const HeadlessControl* Find(int id) const;

  Dialog& m_dialog;
  std::u16string m_sessionHold;
  std::vector<HeadlessControl> m_controls;
  MessageBoxOwner& m_messageBoxes;
  std::map<int, std::u16string> m_texts;
  std::map<int, std::unique_ptr<HeadlessListBox>> m_lists;
  std::unique_ptr<HeadlessPainter> m_painter;
  bool m_open = false;
  bool m_enabled = true;
  bool m_iconic = false;
  intptr_t m_result = 0;
  Size m_client{476, 395};
  IconHandle m_bigIcon = nullptr;
  IconHandle m_smallIcon = nullptr;
  std::vector<DrawnIcon> m_drawn;
  int m_defaultPaints = 0;
  int m_erases = 0;
  int m_redraws = 0;
  std::u16string m_caption = u"Tarnwick (ver 1.1)";
  std::vector<std::u16string> m_captions;
  int m_answers = 0;
};

}  // namespace tarnwick
