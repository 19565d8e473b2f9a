/*
 * Reads a line of standard input without its line ending; an empty line still returns true, unlike
 * ended input.
 */
#include <cstdio>

#include "cli/Console.h"

namespace tarnwick {

bool ReadStandardInputLine(std::string& line) {
  line.clear();
  int c = std::getchar();
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

}  // namespace tarnwick
