#pragma once
// Message boxes as the whole program shows them: modal to their owner, no
// icon, OK (or OK and Cancel), and the application name as caption unless
// a caption is given.
#include <string>

namespace tarnwick {

enum class MessageButtons { Ok, OkCancel };
enum class MessageAnswer { Ok, Cancel };

class MessageBoxOwner {
 public:
  virtual ~MessageBoxOwner() = default;
  // An empty caption stands for the application name.
  virtual MessageAnswer ShowMessage(const std::u16string& text, const std::u16string& caption = {},
                                    MessageButtons buttons = MessageButtons::Ok) = 0;
};

}  // namespace tarnwick
