// The scheduler of the extract workers on its own: jobs come back in the
// order handed, whatever each worker did with them, and a call out of turn
// stops the program instead of losing a file's outcome.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "cli/extract/ExtractPlan.h"
#include "cli/extract/ExtractScheduler.h"
#include "platform/HeldFolder.h"
#include "support/CaseTrace.h"
#include "support/TempDir.h"

namespace tarnwick {
namespace {

struct ExtractSchedulerTest : ::testing::Test {
  test::TempDir dir;
  HeldFolder a, b;
  ExtractScheduler scheduler;
  std::vector<ExtractTarget> targets;

  void SetUp() override {
    ASSERT_EQ(a.OpenTop(test::FromPath(dir.Path() / "a"), true), FolderOutcome::Opened);
    ASSERT_EQ(b.OpenTop(test::FromPath(dir.Path() / "b"), true), FolderOutcome::Opened);
    if (!a.CreateUnnamed().IsOpen()) GTEST_SKIP() << "no unnamed files on this file system";
    ASSERT_TRUE(scheduler.Start());
    targets.reserve(100);  // handed jobs point into it
  }

  // Hands a job making name in folder, beginning a run where one is due.
  void HandTo(const HeldFolder& folder, const std::string& name) {
    if (scheduler.RunDue()) {
      ASSERT_EQ(scheduler.BeginRun(folder), ExtractScheduler::RunStart::Begun);
    }
    ASSERT_TRUE(scheduler.Room(name.size()));
    targets.push_back({nullptr, {std::u16string(name.begin(), name.end())}, false, FileIdentity()});
    SmallJob& job = scheduler.Slot();
    job.bytes.assign(name.begin(), name.end());
    job.target = &targets.back();
    scheduler.Hand();
  }

  struct Back {
    const ExtractTarget* target;
    JobResult result;
    std::string bytes;
  };
  std::vector<Back> TakeAllBack() {
    scheduler.WaitAll();
    std::vector<Back> back;
    while (SmallJob* job = scheduler.Done()) {
      back.push_back({job->target, job->result, std::string(job->bytes.begin(), job->bytes.end())});
      scheduler.Release();
    }
    return back;
  }
};

// Runs in a, b and a again go to alternate workers. The worker of b cannot
// name a file (its folder has no "no" in it), so it leaves the rest of its
// jobs untried; the other worker goes on. Every job comes back, in the order
// handed, the refused ones with their bytes for the caller to write.
TEST_F(ExtractSchedulerTest, JobsComeBackInTheOrderHandedRefusedOnesIncluded) {
  dir.Write(u"b/taken", "theirs");
  HandTo(a, "x0");
  HandTo(a, "x1");
  scheduler.NewRun();
  HandTo(b, "y2");
  HandTo(b, "taken");
  HandTo(b, "no/such");
  HandTo(b, "y5");
  scheduler.NewRun();
  HandTo(a, "x6");
  EXPECT_EQ(scheduler.Pending(), 7u);

  const std::vector<Back> back = TakeAllBack();
  const JobResult expected[] = {JobResult::Named, JobResult::Named,      JobResult::Named,   JobResult::Taken,
                                JobResult::Unnamable, JobResult::NotTried, JobResult::Named};
  ASSERT_EQ(back.size(), targets.size());
  for (size_t k = 0; k < back.size(); ++k) {
    CASE_TRACE("job " + std::to_string(k));
    EXPECT_EQ(back[k].target, &targets[k]);
    EXPECT_EQ(back[k].result, expected[k]);
    const std::u16string& name = targets[k].parts.back();
    EXPECT_EQ(back[k].bytes, std::string(name.begin(), name.end()));
  }
  EXPECT_EQ(scheduler.Pending(), 0u);
  EXPECT_FALSE(scheduler.Pending(a));
  EXPECT_EQ(test::ReadAll(dir.Path() / "a" / "x6"), test::Bytes("x6"));
  EXPECT_EQ(test::ReadAll(dir.Path() / "b" / "taken"), test::Bytes("theirs"));
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "b" / "y5"));
}

// A folder with jobs on one worker is not given to the other at once: names
// that fold to one must be taken in entry order.
TEST_F(ExtractSchedulerTest, AFolderWithJobsOnOneWorkerWaitsForThemBeforeTheOther) {
  HandTo(a, "x0");
  scheduler.NewRun();
  HandTo(b, "y1");
  scheduler.NewRun();
  EXPECT_TRUE(scheduler.Pending(b));
  EXPECT_EQ(scheduler.BeginRun(b), ExtractScheduler::RunStart::Busy);  // the next run's worker is a's
  EXPECT_EQ(TakeAllBack().size(), 2u);
  EXPECT_FALSE(scheduler.Pending(b));
  EXPECT_EQ(scheduler.BeginRun(b), ExtractScheduler::RunStart::Begun);
}

TEST_F(ExtractSchedulerTest, CallsOutOfTurnStopTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    std::function<void()> before;
    std::function<void()> call;
    const char* message;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"a slot before any run", none, [&] { scheduler.Slot(); }, "Slot\\(\\) before BeginRun\\(\\)"},
      {"a slot of a full worker",
       [&] {
         for (size_t k = 0; k < ExtractScheduler::kSlots; ++k) HandTo(a, "f" + std::to_string(k));
       },
       [&] { scheduler.Slot(); }, "Slot\\(\\) while the worker has no free slot"},
      {"a hand with no slot", [&] { HandTo(a, "f"); }, [&] { scheduler.Hand(); }, "Hand\\(\\) without Slot\\(\\)"},
      {"a release of nothing taken back", [&] { HandTo(a, "f"); }, [&] { scheduler.Release(); },
       "Release\\(\\) of no job Done\\(\\) gave"},
      {"a stop with jobs out", [&] { HandTo(a, "f"); }, [&] { scheduler.Stop(); },
       "Stop\\(\\) with jobs not taken back"},
  };
  for (const Case& c : cases) {
    CASE_TRACE(c.name);
    // The dying child, which set itself up afresh, removes its folder first.
    EXPECT_DEATH(
        {
          c.before();
          scheduler.WaitAll();
          std::filesystem::remove_all(dir.Path());
          c.call();
        },
        c.message);
  }
}

}  // namespace
}  // namespace tarnwick
#endif
