#pragma once
#include "platform/Pickers.h"

namespace tarnwick {

// Shows the password prompt, without owner, and waits for it. On confirm
// takePassword gets the typed text before the prompt wipes it.
PromptResult RunPasswordPrompt(const PasswordTaker& takePassword);

}  // namespace tarnwick
