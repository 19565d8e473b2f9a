#pragma once
// A dependency file for Make and Ninja: "OUT: \" then one prerequisite a
// line, each also named as a target of no rule (as gcc -MP does), so that Make
// goes on when one of them is removed instead of stopping at it.
#include <string>
#include <vector>

namespace tarnwick {

// The name as both tools read it back: a space escaped with a backslash
// (backslashes before it doubled), '#' as "\#", '$' as "$$", and the UTF-8
// bytes of anything else as they are. False with a reason for a name
// neither tool can read back (a line break in it).
bool EscapeDepName(const std::u16string& name, std::string& escaped, std::string& refusal);

// The whole file; false with a refusal naming the first name it cannot hold.
bool DepfileText(const std::u16string& target, const std::vector<std::u16string>& prerequisites, std::string& text,
                 std::string& refusal);

// Written beside path and moved over it once complete, as a package is.
bool WriteDepfile(const std::u16string& path, const std::string& text, std::string& reason);

}  // namespace tarnwick
