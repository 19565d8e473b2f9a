#pragma once
// Runs a built program the way a build script would: arguments, standard
// input, a working folder; captures its output and exit code.
#include <filesystem>
#include <string>
#include <vector>

namespace tarnwick::test {

struct ProgramRun {
  int exitCode = -1;  // -1 when it could not be started or did not end in time
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::u16string>& args,
                      const std::string& input, const std::filesystem::path& workFolder);

#ifndef _WIN32
// The same with arguments as the bytes a POSIX program receives, which need
// not be UTF-8.
ProgramRun RunProgramWithBytes(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const std::string& input, const std::filesystem::path& workFolder);
#endif

// The folder of the running test program, to find programs built beside it.
std::filesystem::path ThisProgramFolder();

// The tarnwick-cli the tests run: the one named by TARNWICK_CLI_UNDER_TEST
// (scripts/test names the shipped 32-bit exe, built with another runtime than
// the tests), else the one at `besideTests` from the test program's folder.
std::filesystem::path CliUnderTest(const std::filesystem::path& besideTests);

}  // namespace tarnwick::test
