/*
 * Tests the text helpers. It covers integer parsing that saturates at the width asked for, and
 * ASCII-only case folding and trimming. It checks UTF-8 encoding and decoding that recovers from
 * malformed input one byte at a time, and repair of invalid UTF-8 with an optional XML character
 * filter. It also checks UTF-16LE decoding and the counting or taking of characters by code point.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

#include <climits>

namespace platform {
namespace {

TEST(ParseInt, ReadsLikeTheRuntimeAtoiFamily) {
  struct Case {
    const char* text;
    int64_t value64;
    int32_t value32;
  } cases[] = {
      {"", 0, 0},
      {"abc", 0, 0},
      {"42", 42, 42},
      {"  -17xyz", -17, -17},
      {"+8", 8, 8},
      {"4294967296", 4294967296LL, INT32_MAX},  // past 2038 stays exact in 64 bits
      {"-4294967296", -4294967296LL, INT32_MIN},
      {"99999999999999999999", INT64_MAX, INT32_MAX},
      {"-99999999999999999999", INT64_MIN, INT32_MIN},
      {"-9223372036854775808", INT64_MIN, INT32_MIN},
      {"1.5", 1, 1},
  };
  for (const Case& c : cases) {
    // Out-of-range values saturate instead of wrapping: 4294967296 is exact in 64 bits but becomes
    // INT32_MAX in 32 bits. Leading spaces are skipped and parsing stops at the first non-digit,
    // so "1.5" gives 1.
    EXPECT_EQ(ParseInt64(c.text), c.value64) << c.text;
    EXPECT_EQ(ParseInt32(c.text), c.value32) << c.text;
  }
}

TEST(CaseFolding, FoldsAsciiOnly) {
  // Only A to Z and a to z change; multi-byte letters pass through byte for byte in both
  // directions, which is also why É and é do not compare equal.
  EXPECT_EQ(ToLowerAscii("QoRV-É"), "qorv-É");
  EXPECT_EQ(ToUpperAscii("vumo é"), "VUMO é");
  EXPECT_TRUE(EqualsNoCase("UserOptIn", "useroptin"));
  EXPECT_FALSE(EqualsNoCase("É", "é"));
  EXPECT_FALSE(EqualsNoCase("ab", "abc"));
}

TEST(Trim, RemovesWhiteSpaceAtBothEnds) {
  EXPECT_EQ(Trim(" \t Quorvane Inc \r\n"), "Quorvane Inc");
  EXPECT_EQ(Trim(" \n "), "");
}

TEST(Utf8, DecodesAndEncodesEveryLength) {
  // One code point for each UTF-8 length: 1, 2, 3 and 4 bytes.
  for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) {
    std::string encoded;
    AppendUtf8(encoded, cp);
    size_t pos = 0;
    EXPECT_EQ(NextCodePoint(encoded, pos), cp);
    // NextCodePoint moves pos past the bytes it consumed, which here is the whole encoding.
    EXPECT_EQ(pos, encoded.size());
  }
}

TEST(Utf8, MalformedBytesAdvanceOneByteAtATime) {
  std::string bad = "\xC3(\xE2\x82";  // broken two-byte and truncated three-byte sequences
  size_t pos = 0, steps = 0;
  while (pos < bad.size()) {
    NextCodePoint(bad, pos);
    ++steps;
  }
  // Each of the four bytes is consumed on its own, so a broken sequence never swallows the valid
  // '(' that follows it.
  EXPECT_EQ(steps, 4u);
}

TEST(Utf8, ValidUtf8ReplacesWhatIsMalformedOrNotXml) {
  const std::string r = "\xEF\xBF\xBD";  // U+FFFD
  struct Case {
    std::string in, plain, xml;
  };
  const Case cases[] = {
      {"Z\xC3\xBCrich \xF0\x9F\x98\x80", "Z\xC3\xBCrich \xF0\x9F\x98\x80", "Z\xC3\xBCrich \xF0\x9F\x98\x80"},
      {"Z\xFCrich", "Z" + r + "rich", "Z" + r + "rich"},                  // Latin-1
      {"\xC0\x80", r + r, r + r},                                      // overlong NUL
      {"\xED\xA0\x80", r, r},                                          // encoded surrogate
      {"\xE2\x82", r + r, r + r},                                      // cut off
      {"a\tb\nc\rd\x01" "e", "a\tb\nc\rd\x01" "e", "a\tb\nc\rd" + r + "e"},  // controls
      {"\xEF\xBF\xBF", "\xEF\xBF\xBF", r},                            // U+FFFF
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ValidUtf8(c.in), c.plain) << c.in;
    // The second argument turns on the XML filter, which also replaces controls other than tab,
    // newline and carriage return, as well as U+FFFF; the plain form keeps them.
    EXPECT_EQ(ValidUtf8(c.in, true), c.xml) << c.in;
  }
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(Text, LittleEndianUtf16BytesDecode) {
  std::string bytes("A\0\xAC\x20\0\0B\0\x3D", 9);  // "A€", a zero unit, "B", an odd byte
  // Bytes are paired low byte first and the odd last byte is dropped; the units keep the zero
  // unit, while Utf16LeText stops at it, so "B" is not in the text.
  EXPECT_EQ(Utf16LeUnits(bytes), std::u16string(u"A\u20AC\0B", 4));
  EXPECT_EQ(Utf16LeText(bytes), "A€");
  EXPECT_EQ(Utf16LeText(""), "");
}

TEST(Text, CharactersAreCodePointsNeverCutInsideASequence) {
  struct Case {
    std::string text;
    size_t count;
    std::string firstTwo;
  } cases[] = {
      {"", 0, ""},
      {"abc", 3, "ab"},
      {"é€x", 3, "é€"},
      {"a\xff\xfe", 3, "a\xff"},  // malformed bytes count one each
      {"\xe2\x82", 2, "\xe2\x82"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterCount(c.text), c.count) << c.text;
    // FirstCharacters counts the same way as CharacterCount: a malformed byte is one character,
    // and a cut-off two-byte sequence is two.
    EXPECT_EQ(FirstCharacters(c.text, 2), c.firstTwo) << c.text;
  }
}

}  // namespace
}  // namespace platform
