#pragma once
// A console for calling the CLI's commands in-process: output collected,
// standard input and the password prompt scripted.
#include <deque>
#include <string>

#include "cli/common/Console.h"

namespace tarnwick::test {

class FakeConsole : public Console {
 public:
  void Out(const std::string& text) override { out += text; }
  void Err(const std::string& text) override { err += text; }
  bool ErrIsTerminal() override { return terminal; }
  bool OutIsTerminal() override { return outTerminal; }
  bool ReadInputLine(std::string& line) override {
    if (!hasInput) return false;
    line = inputLine;
    hasInput = false;
    return true;
  }
  bool AskHidden(const std::string& prompt, std::u16string& answer) override {
    prompts += prompt;
    if (!terminal || typed.empty()) return false;
    answer = typed.front();
    typed.pop_front();
    return true;
  }

  std::string out, err, prompts;
  bool terminal = false;
  bool outTerminal = false;
  bool hasInput = false;
  std::string inputLine;
  std::deque<std::u16string> typed;  // answers at the hidden prompt, in turn
};

}  // namespace tarnwick::test
