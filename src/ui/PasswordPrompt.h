#pragma once
#include "platform/Pickers.h"

namespace tarnwick {

// Shows the password prompt, without owner, and waits for it. Confirmed means
// g_packKey now holds the key of the typed password.
PromptResult RunPasswordPrompt();

}  // namespace tarnwick
