/*
 * Records each box, runs the hook on the record, then takes an answer; a box with only OK uses up
 * its scripted answer too.
 */
#include "platform/headless/ScriptedMessageBoxes.h"

namespace tarnwick {

MessageAnswer ScriptedMessageBoxes::ShowMessage(const std::u16string& text, const std::u16string& caption,
                                                MessageButtons buttons) {
  m_shown.push_back({text, caption, buttons});
  if (m_onShow) m_onShow(m_shown.back());
  MessageAnswer answer = MessageAnswer::Ok;
  if (!m_answers.empty()) {
    answer = m_answers.front();
    m_answers.pop_front();
  }
  return buttons == MessageButtons::Ok ? MessageAnswer::Ok : answer;
}

}  // namespace tarnwick
