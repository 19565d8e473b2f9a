#pragma once
// A dependency file for Make and Ninja: "OUT: \" then one prerequisite a
// line, each also named as a target of no rule (as gcc -MP does), so that Make
// goes on when one of them is removed instead of stopping at it.
#include <string>
#include <vector>

namespace tarnwick {

// The name as both GNU Make and Ninja read it back: a space escaped with a
// backslash (backslashes before it doubled), '#' as "\#", ':' as "\:", '$'
// as "$$", and the UTF-8 bytes of anything else as they are; on Windows a
// prerequisite's backslashes as '/'. False with a reason naming the
// character for a name one of them cannot read back or would take for a
// rule, a recipe, a variable or a pattern.
bool EscapeDepName(const std::u16string& name, std::string& escaped, std::string& refusal, bool prerequisite = true);

// The whole file; false with a refusal naming the first name it cannot hold.
bool DepfileText(const std::u16string& target, const std::vector<std::u16string>& prerequisites, std::string& text,
                 std::string& refusal);

// Written beside path and moved over it once complete, as a package is.
bool WriteDepfile(const std::u16string& path, const std::string& text, std::string& reason);

}  // namespace tarnwick
