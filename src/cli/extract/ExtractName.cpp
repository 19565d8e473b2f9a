/*
 * Asks the reader's rules about a stored name and, only when they accept it, splits it into parts.
 */
#include "cli/extract/ExtractName.h"

namespace tarnwick {

ExtractName CheckExtractName(const std::u16string& name, const ExtractNameRules& rules) {
  ExtractName result;
  result.refusal = pak::ExtractRefusal(std::u16string_view(name), rules);
  if (!result.refusal.empty()) return result;
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of(u"\\/", start);
    // For the last part end is npos, so substr takes the rest: a/b\c gives a, b, c.
    result.parts.push_back(name.substr(start, end == std::u16string::npos ? end : end - start));
    if (end == std::u16string::npos) return result;
    start = end + 1;
  }
}

std::string ExtractNameRefusal(const std::u16string& name) { return pak::ExtractRefusal(std::u16string_view(name)); }

}  // namespace tarnwick
