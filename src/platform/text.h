#pragma once
// Small text helpers shared by every layer. Text is UTF-8 in std::string; case folding is ASCII
// only, as codes, keys and names are compared. Pure functions, safe from any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
std::string Trim(std::string_view text);

// Decimal text to number the way the C run-time's atoi family reads it: leading white space, an
// optional sign, then digits up to the first non-digit; text without digits reads as 0. Values
// beyond the type's range are clamped to it.
int64_t ParseInt64(std::string_view text);
int32_t ParseInt32(std::string_view text);

// Byte length of the UTF-8 sequence that starts with `lead` (1 for stray continuation bytes, so
// a walk over malformed text always advances).
size_t Utf8SequenceLength(unsigned char lead);

// Decodes the code point at `pos` and advances `pos` past it. A malformed sequence yields its
// first byte's value and advances by one byte.
uint32_t NextCodePoint(std::string_view text, size_t& pos);

// The number of characters (code points; a malformed byte counts as one) in `text`.
size_t CharacterCount(std::string_view text);

// The first `count` characters of `text`, never cut inside a UTF-8 sequence.
std::string FirstCharacters(std::string_view text, size_t count);

// Appends the UTF-8 encoding of `codePoint`.
void AppendUtf8(std::string& out, uint32_t codePoint);

// `text` as well-formed UTF-8: every malformed sequence becomes U+FFFD. With `xmlCharacters`,
// so does every character XML 1.0 does not allow (controls other than tab, line feed and
// carriage return, U+FFFE and U+FFFF), so the text can go into an XML document as it is.
std::string ValidUtf8(std::string_view text, bool xmlCharacters = false);

// UTF-8 to UTF-16 and back. Malformed input is carried over one unit per byte (UTF-8) or one code
// point per unpaired surrogate (UTF-16), so nothing is silently dropped.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

// Percent-encoding for values in addresses: ASCII letters and digits stay; characters up to
// U+00FF become "%XX" of their code; any other character becomes "%XX" for each of its UTF-8
// bytes.
std::string PercentEncode(std::string_view value);

// Little-endian UTF-16 bytes as code units (an odd last byte is dropped), and as UTF-8 text up to
// the first zero unit.
std::u16string Utf16LeUnits(std::string_view bytes);
std::string Utf16LeText(std::string_view bytes);

}  // namespace platform
