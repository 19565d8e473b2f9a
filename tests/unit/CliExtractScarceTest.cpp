// Extraction where the system gives less than it usually does: a folder that
// takes no new file, few descriptors. Each run in a child process, so that
// the test program keeps its user and its limits.
#ifndef _WIN32
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/CaseTrace.h"
#include "support/ExtractFixture.h"
#include "support/InChild.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

struct CliExtractScarce : test::ExtractFixture {
  // Extracts in a child after prepare; the report is the exit code's line
  // and what was said on standard error.
  test::ChildRun ExtractInChild(const std::function<bool()>& prepare) {
    return test::RunInChild([&](std::string& report) {
      if (!prepare()) return 100;
      const int code = Extract();
      report = console.err;
      return code;
    });
  }
};

// The create's own reason, not that of the look at the name after it.
TEST_F(CliExtractScarce, AFolderThatTakesNoFileSaysWhy) {
  const struct {
    const char* what;
    std::string folder;  // below out, made read-only; empty for out itself
    int files;           // enough for the worker threads, or not
  } cases[] = {
      {"the extraction folder, one file", "", 1},
      {"a folder below, one file", "d", 1},
      {"a folder below, files for the workers", "d", 100},
  };
  for (const auto& c : cases) {
    CASE_TRACE(c.what);
    std::vector<test::BuiltRecord> records;
    for (int k = 0; k < c.files; ++k) {
      const std::string name = (c.folder.empty() ? "" : c.folder + "\\") + "f" + std::to_string(k) + ".txt";
      records.push_back({std::u16string(name.begin(), name.end()), "bytes " + std::to_string(k)});
    }
    WritePackage(records);
    fs::remove_all(out);
    fs::create_directories(out / c.folder);
    // The child may be an ordinary user: it must reach the package and the folder.
    fs::permissions(dir.Path(), fs::perms::all, fs::perm_options::add);
    fs::permissions(package, fs::perms::all, fs::perm_options::add);
    fs::permissions(out, fs::perms::all, fs::perm_options::add);
    fs::permissions(out / c.folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const test::ChildRun run = ExtractInChild([] { return test::BecomeOrdinaryUser(); });
    fs::permissions(out / c.folder, fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(run.ended);
    if (run.code == 100) GTEST_SKIP() << "could not become an ordinary user";
    EXPECT_EQ(run.code, 2) << run.report;
    EXPECT_NE(run.report.find("cannot create a file beside"), std::string::npos) << run.report;
    EXPECT_NE(run.report.find(": Permission denied\n"), std::string::npos) << run.report;
    EXPECT_EQ(run.report.find("No such file"), std::string::npos) << run.report;
  }
}

// Every folder held for the workers takes a descriptor: under a low limit
// they wait for each other instead of losing an entry.
TEST_F(CliExtractScarce, ALowDescriptorLimitLosesNoEntry) {
  std::vector<test::BuiltRecord> records;
  for (int k = 0; k < 500; ++k) {
    const std::string name = "d" + std::to_string(k) + "\\f.txt";
    records.push_back({std::u16string(name.begin(), name.end()), "entry " + std::to_string(k)});
  }
  WritePackage(records);
  for (int round = 0; round < 5; ++round) {
    CASE_TRACE("round " + std::to_string(round));
    fs::remove_all(out);
    const test::ChildRun run = ExtractInChild([] {
      rlimit limit{};
      if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
      limit.rlim_cur = 64;
      return setrlimit(RLIMIT_NOFILE, &limit) == 0;
    });
    ASSERT_TRUE(run.ended);
    ASSERT_NE(run.code, 100) << "the limit could not be set";
    EXPECT_EQ(run.code, 0) << run.report;
    EXPECT_EQ(run.report, "");
    size_t whole = 0;
    for (int k = 0; k < 500; ++k) {
      const fs::path file = out / ("d" + std::to_string(k)) / "f.txt";
      if (fs::exists(file) && Content(file) == "entry " + std::to_string(k)) ++whole;
    }
    EXPECT_EQ(whole, 500u);
  }
}

}  // namespace
}  // namespace tarnwick
#endif
