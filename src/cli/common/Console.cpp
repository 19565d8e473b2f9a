/*
 * Reads a line of standard input and tells whether a path is the file behind it.
 */
#include <cstdio>

#include "cli/common/Console.h"
#include "platform/Files.h"

namespace tarnwick {

bool ReadStandardInputLine(std::string& line) {
  line.clear();
  int c = std::getchar();
  // End of input before any character means no line; an empty line still returns true.
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getchar()) line += static_cast<char>(c);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

bool PathIsStandardInput(const std::u16string& path) {
  const FileIdentity input = IdentityOfStream(stdin);
  return input.known && input == IdentityOfPath(path);
}

}  // namespace tarnwick
