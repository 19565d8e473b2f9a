#pragma once
// A dialog's logic, apart from the window system that shows it. The backend
// (Win32 or headless) creates the window from a template, calls OnInitDialog,
// and hands every command and paint request to Dispatch; the dialog reaches
// its window only through DialogWindow.
#include <cstdint>
#include <string>

#include "platform/ListBox.h"
#include "platform/MessageBox.h"

namespace tarnwick {

using IconHandle = void*;

struct Size {
  int cx = 0;
  int cy = 0;
};
struct Point {
  int x = 0;
  int y = 0;
};

// Notification codes as the system sends them with a command.
enum NotifyCode : int {
  kClicked = 0,          // BN_CLICKED, also menu and accelerator commands
  kListSelChange = 1,    // LBN_SELCHANGE
  kEditChange = 0x0300,  // EN_CHANGE
};

enum class DialogMessage { Command, Paint, QueryDragIcon };

class Painter {
 public:
  virtual ~Painter() = default;  // ends painting
  virtual void EraseIconBackground() = 0;
  virtual void DrawIcon(IconHandle icon, Point at) = 0;
};

class DialogWindow : public MessageBoxOwner {
 public:
  virtual std::u16string GetItemText(int id) const = 0;
  // An edit field reports its change at once: the dialog's handler has run
  // when this returns.
  virtual void SetItemText(int id, const std::u16string& text) = 0;
  virtual ListBox* GetListBox(int id) = 0;
  virtual void EnableWindow(bool enable) = 0;
  virtual bool IsWindowEnabled() const = 0;
  virtual void UpdateWindow() = 0;
  virtual void SetIcons(IconHandle big, IconHandle small) = 0;
  virtual void EndDialog(intptr_t result) = 0;

  virtual bool IsIconic() const = 0;
  virtual Size ClientSize() const = 0;
  virtual Size StandardIconSize() const = 0;
  virtual Painter* BeginPaint() = 0;  // owned by the window; EndPaint ends it
  virtual void EndPaint() = 0;
  virtual void DefaultPaint() = 0;

  // The title bar's text.
  virtual std::u16string GetCaption() const = 0;
  virtual void SetCaption(const std::u16string& text) = 0;
  // In the middle of a long command: lets the window repaint and answer the
  // system with what is waiting, then returns. Hold the dialog's commands
  // (Dialog::CommandsHeld) and disable the window first, or they would run
  // inside the command.
  virtual void KeepAnswering() = 0;
  // While a command writes files that must not outlive it: the window asks
  // the system not to end the session, giving reason; if it ends anyway, the
  // files registered for removal on an interruption (InterruptCleanup.h) go
  // and the process ends with it.
  virtual void HoldSessionEnd(const std::u16string& reason) = 0;
  virtual void ReleaseSessionEnd() = 0;
};

class Dialog {
 public:
  explicit Dialog(int templateId) : m_templateId(templateId) {}
  virtual ~Dialog() = default;
  Dialog(const Dialog&) = delete;
  Dialog& operator=(const Dialog&) = delete;

  int TemplateId() const { return m_templateId; }

  // Called by the backend once the window and its controls exist.
  void Attach(DialogWindow* window) { m_window = window; }
  // Called by the backend as the window goes; controls bound to it go too.
  void Detach() {
    OnDetach();
    m_window = nullptr;
  }
  virtual bool OnInitDialog() {
    DoDataExchange();
    return true;
  }
  virtual void OnDetach() {}
  // True when the dialog handled the message; for QueryDragIcon the icon is
  // returned through dragIcon.
  bool Dispatch(DialogMessage message, int id, int code, IconHandle* dragIcon = nullptr);

 public:
  using Handler = void (Dialog::*)();
  using IconHandler = IconHandle (Dialog::*)();

 protected:
  struct Route {
    DialogMessage message;
    int id;
    int code;
    Handler handler;          // nullptr: handled, no action
    IconHandler iconHandler;  // for QueryDragIcon
  };
  struct MessageMap {
    const Route* routes;
    int count;
  };
  virtual MessageMap GetMessageMap() const { return {nullptr, 0}; }
  virtual void DoDataExchange() {}
  virtual void OnOK() { Window().EndDialog(1); }
  virtual void OnCancel() { Window().EndDialog(2); }

  // While one lives, commands reach no handler: a command that lets the
  // window answer (KeepAnswering) is not entered again, nor the dialog ended
  // under it. Edit fields' change notices still do.
  class CommandsHeld {
   public:
    explicit CommandsHeld(Dialog& dialog) : m_dialog(dialog) { m_dialog.m_commandsHeld = true; }
    ~CommandsHeld() { m_dialog.m_commandsHeld = false; }
    CommandsHeld(const CommandsHeld&) = delete;
    CommandsHeld& operator=(const CommandsHeld&) = delete;

   private:
    Dialog& m_dialog;
  };

  DialogWindow& Window() const { return *m_window; }
  bool HasWindow() const { return m_window != nullptr; }
  // UpdateData moves no data here; it only (re)binds the controls.
  void UpdateData(bool /*saveAndValidate*/) { DoDataExchange(); }

 private:
  int m_templateId;
  DialogWindow* m_window = nullptr;
  bool m_commandsHeld = false;
};

// Message-map entries name handlers of the derived dialog.
template <class Derived>
Dialog::Handler MapHandler(void (Derived::*handler)()) {
  return static_cast<Dialog::Handler>(handler);
}
template <class Derived>
Dialog::IconHandler MapIconHandler(IconHandle (Derived::*handler)()) {
  return static_cast<Dialog::IconHandler>(handler);
}

}  // namespace tarnwick
