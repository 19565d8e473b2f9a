#pragma once
// What the commands need of the terminal and the standard streams. Text out
// is UTF-8; the real console turns it into what the system shows.
#include <memory>
#include <string>

namespace tarnwick {

class Console {
 public:
  virtual ~Console() = default;
  virtual void Out(const std::string& text) = 0;
  virtual void Err(const std::string& text) = 0;
  // Flushes standard output and tells whether everything written to it got
  // out; reason says why not. Later calls give the first call's answer.
  virtual bool FinishOut(std::string& reason) {
    (void)reason;
    return true;
  }
  // A command that said FinishOut's failure itself marks it said, so that
  // it is said once.
  void MarkOutFailureSaid() { m_outFailureSaid = true; }
  bool OutFailureSaid() const { return m_outFailureSaid; }
  // A package is never written to a terminal.
  virtual bool OutIsTerminal() { return false; }
  // Whether path names the file standard input reads from.
  virtual bool IsStandardInput(const std::u16string& path) {
    (void)path;
    return false;
  }
  // Progress is drawn only for a person watching.
  virtual bool ErrIsTerminal() = 0;
  // The first line of standard input without its line end; false when there
  // is no line at all.
  virtual bool ReadInputLine(std::string& line) = 0;
  // Asks on the terminal with echo off; false when there is no terminal.
  virtual bool AskHidden(const std::string& prompt, std::u16string& answer) = 0;

 private:
  bool m_outFailureSaid = false;
};

// Standard output, standard error, standard input and the terminal.
std::unique_ptr<Console> MakeSystemConsole();

// ReadInputLine of the system consoles: standard input through the C library,
// a "\r\n" line end taken as "\n".
bool ReadStandardInputLine(std::string& line);
// IsStandardInput of the system consoles: the same file by its identity.
bool PathIsStandardInput(const std::u16string& path);

// Names of this process's standard input, whatever it is connected to.
bool NamesStandardInput(const std::u16string& path);

enum class OutputName { File, StandardOutput, OtherStream };

// /dev/stdout and its kin name this process's streams, not files: replacing
// one would replace the system's link with a package.
OutputName ClassifyOutput(const std::u16string& output);

// A path to what standard output leads to; empty where the system has none.
std::u16string StandardOutputPath();

}  // namespace tarnwick
