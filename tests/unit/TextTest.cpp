// UTF-8 decoding at the edges: strict for arguments and list files, lossless
// for names on disk, and never turning an ill-formed sequence into another
// character.
#include <gtest/gtest.h>

#include "cli/common/PathText.h"
#include "platform/Text.h"
#include "support/CaseTrace.h"

namespace tarnwick {
namespace {

TEST(Utf8Decoding, IllFormedSequencesAreRefusedKeptOrReplacedNeverReinterpreted) {
  const struct {
    const char* bytes;
    const char* why;
  } illFormed[] = {
      {"\xC0\xAF", "overlong '/'"},
      {"a\xC1\xBF", "overlong DEL"},
      {"\xE0\x80\xAF", "three-byte overlong '/'"},
      {"\xE0\x9F\xBF", "three-byte overlong below U+0800"},
      {"\xF0\x80\x80\xAF", "four-byte overlong '/'"},
      {"\xF0\x8F\xBF\xBF", "four-byte overlong below U+10000"},
      {"\xED\xA0\x80", "a surrogate"},
      {"\xED\xBF\xBF", "the last surrogate"},
      {"\xF4\x90\x80\x80", "past U+10FFFF"},
      {"\xF5\x80\x80\x80", "a lead byte past F4"},
      {"\x80", "a stray continuation byte"},
      {"\xE4\xB8", "a truncated sequence"},
      {"\xE4\xB8x", "a sequence cut by ASCII"},
      {"\xFF", "a byte never in UTF-8"},
      {"\xFE", "a byte never in UTF-8"},
  };
  for (const auto& c : illFormed) {
    CASE_TRACE(c.why);
    std::u16string strict;
    // Only the refusal is checked; what a failed call leaves in the output is not pinned down.
    EXPECT_FALSE(Utf8ToUtf16Strict(c.bytes, strict));
    const std::u16string lossy = Utf8ToUtf16(c.bytes);
    // For example, C0 AF carries the payload bits 00000 and 101111, which a careless decoder would
    // join into 0x2F, the slash, and so create a path separator.
    EXPECT_EQ(lossy.find(u'/'), std::u16string::npos) << "an overlong form must not decode to its character";
    EXPECT_NE(lossy.find(u'\xFFFD'), std::u16string::npos);
    const std::u16string kept = Utf8ToUtf16KeepingBytes(c.bytes);
    // Kept bytes become lone low surrogates, so the result is deliberately not well-formed UTF-16
    // and can be told apart from real text.
    EXPECT_FALSE(IsWellFormedText(kept));
    EXPECT_EQ(kept.find(u'/'), std::u16string::npos);
  }

  // Most cases sit on a boundary: C2 80 and DF BF are the lowest and highest two-byte forms, and
  // U+D7FF and U+E000 lie on either side of the surrogates.
  const struct {
    const char* bytes;
    std::u16string text;
  } wellFormed[] = {
      {"", u""},
      {"plain/ascii\x7F", u"plain/ascii\x7F"},
      {"\xC2\x80", u"\x0080"},
      {"\xDF\xBF", u"\x07FF"},
      {"\xE0\xA0\x80", u"\x0800"},
      {"\xED\x9F\xBF", u"\xD7FF"},
      {"\xEE\x80\x80", u"\xE000"},
      {"\xEF\xBF\xBF", u"\xFFFF"},
      {"\xE8\xB5\x84\xE6\xBA\x90", u"资源"},
      {"\xF0\x90\x80\x80", u"\U00010000"},
      {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
      {"dir/\xE8\xB5\x84.bin", u"dir/资.bin"},  // an ASCII run, then more
      {"a\xF0\x90\x80\x80z\xC2\x80", u"a\U00010000z\x0080"},
  };
  for (const auto& c : wellFormed) {
    std::u16string strict;
    EXPECT_TRUE(Utf8ToUtf16Strict(c.bytes, strict)) << c.bytes;
    EXPECT_EQ(strict, c.text);
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.text);
    EXPECT_EQ(Utf8ToUtf16KeepingBytes(c.bytes), c.text);
    // Encoding back must give the same bytes, so valid text survives a round trip.
    EXPECT_EQ(Utf16ToUtf8(c.text), c.bytes);
  }
}

TEST(Utf8Decoding, KeptBytesStayDistinctAndShowAsEscapes) {
  // Each byte that is not UTF-8 is its own unit, so two different names never
  // decode alike and a pattern can match them.
  EXPECT_EQ(Utf8ToUtf16KeepingBytes("a\xC0\xAF" "b"), (std::u16string{u'a', 0xDCC0, 0xDCAF, u'b'}));
  // Decoded as one character this would be U+D800; instead each byte is added to 0xDC00, so ED
  // becomes 0xDCED.
  EXPECT_EQ(Utf8ToUtf16KeepingBytes("\xED\xA0\x80"), (std::u16string{0xDCED, 0xDCA0, 0xDC80}));
  // E8 cannot continue the cut sequence E4 B8, so decoding must resume at E8 itself or the valid
  // character after it would be lost.
  EXPECT_EQ(Utf8ToUtf16KeepingBytes("\xE4\xB8\xE8\xB5\x84"), (std::u16string{0xDCE4, 0xDCB8, u'资'}));
  EXPECT_NE(Utf8ToUtf16KeepingBytes("\xFF"), Utf8ToUtf16KeepingBytes("\xFE"));
#ifndef _WIN32
  EXPECT_EQ(ShowText(Utf8ToUtf16KeepingBytes("out\xC0\xAF.pak")), "out\\xC0\\xAF.pak");
#endif
  // 0xD800 is outside the units that stand for kept bytes, so it is shown as a UTF-16 escape
  // rather than a byte.
  EXPECT_EQ(ShowText(std::u16string{u'x', 0xD800, u'资'}), "x\\uD800资");
  // This is the pair D83D DE00 in UTF-16; its halves must be read together, not escaped as lone
  // surrogates.
  EXPECT_EQ(ShowText(u"\U0001F600"), "\U0001F600");
}

}  // namespace
}  // namespace tarnwick
