// The window during a pack: its caption tells how far the writer is and
// comes back as it was, and it is given the chance to answer between steps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pack/PackFormat.h"
#include "platform/headless/HeadlessWindow.h"
#include "platform/headless/ScriptedMessageBoxes.h"
#include "support/CaseTrace.h"
#include "support/TempDir.h"
#include "ui/PackProgress.h"

namespace tarnwick {
namespace {

const std::u16string kCaption = u"Tarnwick (ver 1.1)";

// Throws the bytes away and counts them. A write fails once the running total exceeds failAfter,
// and the refused bytes are counted too; the default SIZE_MAX lets everything through.
class CountingSink : public ByteSink {
 public:
  bool Write(const uint8_t*, size_t size) override {
    written += size;
    return written <= failAfter;
  }
  bool Flush() override { return true; }
  size_t written = 0;
  size_t failAfter = SIZE_MAX;
};

struct PackProgressFixture : ::testing::Test {
  test::TempDir dir;
  std::u16string root = dir.Text() + u"\\";
  NullLineSink list;
  EntryTable table{root, list};
  Dialog dialog{102};
  ScriptedMessageBoxes boxes;
  HeadlessWindow window{dialog, {}, boxes};
  CountingSink sink;

  // Returns the percentages in the order shown, skipping restored captions. The plain caption has
  // 18 units, so for one ending in " 45%", 22 units long, substr(19, 2) leaves "45".
  std::vector<int> PercentsShown() const {
    std::vector<int> percents;
    for (const std::u16string& caption : window.Captions()) {
      if (caption == kCaption) continue;
      EXPECT_EQ(caption.compare(0, kCaption.size() + 1, kCaption + u" "), 0);
      EXPECT_EQ(caption.back(), u'%');
      const std::u16string digits = caption.substr(kCaption.size() + 1, caption.size() - kCaption.size() - 2);
      percents.push_back(std::stoi(std::string(digits.begin(), digits.end())));
    }
    return percents;
  }
};

TEST(PackProgressShare, CountsEveryEntryBesidesItsBytes) {
  struct Case {
    int64_t bytesDone;
    int32_t entriesDone;
    int64_t totalBytes;
    int32_t entries;
    int percent;
  };
  // No bytes and no entries counts as 100, a case that must not divide by zero. In the last case a
  // byte count near 2^31 times 100 would overflow 32 bits, so the sum needs 64.
  const Case cases[] = {
      {0, 0, 1000000, 10, 0},        {1000000, 10, 1000000, 10, 100}, {0, 0, 0, 0, 100},
      {0, 5, 0, 10, 50},             // small files: the opens are the work
      {500000, 0, 1000000, 0, 50},   // one large file: its bytes are
      {(int64_t{1} << 31) - 1, 9999, (int64_t{1} << 31) - 1, 9999, 100},
  };
  for (const Case& c : cases) {
    CASE_TRACE(std::to_string(c.bytesDone) + "/" + std::to_string(c.entriesDone));
    EXPECT_EQ(PackProgress::Percent(c.bytesDone, c.entriesDone, c.totalBytes, c.entries), c.percent);
  }
}

TEST_F(PackProgressFixture, CaptionRisesToAHundredAndIsRestoredAndTheWindowAnswersAtEveryStep) {
  table.AddEntry(dir.Write(u"empty", ""));
  table.AddEntry(dir.Write(u"small", "small"));
  table.AddEntry(dir.Write(u"large", std::string(3 * kCopyChunkSize, 'l')));
  {
    // An interval of zero lets the window answer at each step. The inner scope matters: the
    // caption is restored when progress is destroyed, not when WritePackage returns.
    PackProgress progress(window, std::chrono::milliseconds(0));
    ASSERT_TRUE(WritePackage(sink, {table, 0, dir.Text() + u"\\out.pak", &progress}).Succeeded());
    EXPECT_NE(window.GetCaption(), kCaption);
  }
  EXPECT_EQ(window.GetCaption(), kCaption);
  const std::vector<int> percents = PercentsShown();
  ASSERT_GE(percents.size(), 3u);
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  // Strictly rising, so the same percentage is not put in the caption twice.
  for (size_t i = 1; i < percents.size(); ++i) EXPECT_LT(percents[i - 1], percents[i]);
  // Three entries measured, three copied, and a step per chunk of the large one.
  EXPECT_GE(window.Answers(), 3 + 3 + 3);
}

TEST_F(PackProgressFixture, AFailedPackRestoresTheCaptionToo) {
  table.AddEntry(dir.Write(u"large", std::string(3 * kCopyChunkSize, 'l')));
  // The source is three chunks long, so the write fails partway through its data, after the
  // progress has begun.
  sink.failAfter = kCopyChunkSize;
  {
    PackProgress progress(window, std::chrono::milliseconds(0));
    EXPECT_EQ(WritePackage(sink, {table, 0, dir.Text() + u"\\out.pak", &progress}).outcome.result, PackResult::WriteFailed);
  }
  // Shows that the caption was changed at all; otherwise finding the old one would prove nothing.
  EXPECT_FALSE(window.Captions().empty());
  EXPECT_EQ(window.GetCaption(), kCaption);
}

TEST_F(PackProgressFixture, AnswersAreSpacedByTheInterval) {
  for (int i = 0; i < 50; ++i) {
    const std::string name = "f" + std::to_string(i);
    table.AddEntry(dir.Write(std::u16string(name.begin(), name.end()), "x"));
  }
  {
    // No second interval can pass within the test, so only the first step, which does not wait,
    // lets the window answer.
    PackProgress progress(window, std::chrono::hours(1));
    ASSERT_TRUE(WritePackage(sink, {table, 0, dir.Text() + u"\\out.pak", &progress}).Succeeded());
  }
  EXPECT_EQ(window.Answers(), 1);  // the first step only
}

}  // namespace
}  // namespace tarnwick
