#pragma once
// Message boxes without a screen: each box is recorded and answered from a
// script, so tests can assert the exact sequence of messages.
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/MessageBox.h"

namespace tarnwick {

struct ShownMessage {
  std::u16string text;
  std::u16string caption;  // as given; empty stands for the application name
  MessageButtons buttons = MessageButtons::Ok;

  bool operator==(const ShownMessage& other) const {
    return text == other.text && caption == other.caption && buttons == other.buttons;
  }
};

class ScriptedMessageBoxes : public MessageBoxOwner {
 public:
  // Answers are taken in order, one per box shown; once they run out every
  // box is answered OK. A box with only an OK button answers OK whatever its
  // scripted answer was.
  void QueueAnswer(MessageAnswer answer) { m_answers.push_back(answer); }
  // Runs while a box is up, before it is answered: lets a test look at the
  // state the box interrupted.
  void OnShow(std::function<void(const ShownMessage&)> hook) { m_onShow = std::move(hook); }

  MessageAnswer ShowMessage(const std::u16string& text, const std::u16string& caption = {},
                            MessageButtons buttons = MessageButtons::Ok) override;

  const std::vector<ShownMessage>& Shown() const { return m_shown; }
  size_t AnswersLeft() const { return m_answers.size(); }
  void ClearShown() { m_shown.clear(); }

 private:
  std::vector<ShownMessage> m_shown;
  std::deque<MessageAnswer> m_answers;
  std::function<void(const ShownMessage&)> m_onShow;
};

}  // namespace tarnwick
