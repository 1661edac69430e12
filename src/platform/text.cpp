/*
 * ASCII case and white-space helpers, atoi-style number parsing with clamping, and UTF-8 and
 * UTF-16 conversions. Every UTF-8 walk here (counting, cutting, converting, validating,
 * percent-encoding) goes through NextCodePoint, which steps over a malformed byte one at a time
 * instead of stopping the walk. ValidUtf8 re-encodes each decoded code point with AppendUtf8 and
 * compares, to catch overlong or out-of-range sequences.
 */
#include "platform/text.h"

#include <cctype>
#include <limits>

namespace platform {

std::string ToLowerAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Sizes are compared first, so texts of different lengths are refused without lowering both
  // copies.
  return a.size() == b.size() && ToLowerAscii(a) == ToLowerAscii(b);
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string Trim(std::string_view text) {
  const char* space = " \t\r\n\v\f";
  size_t first = text.find_first_not_of(space);
  // Empty or all-space text gives an empty result; otherwise a non-space exists, so last is found
  // too.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

int64_t ParseInt64(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Accumulate as a negative number so that INT64_MIN itself is representable.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  int64_t value = 0;
  bool clamped = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    // value is the negated number so far, and value * 10 - digit stays at or above kMin exactly
    // when value is at least (kMin + digit) / 10, since integer division of a negative number
    // rounds toward zero. E.g. at value -922337203685477580, digit 8 gives a bound of
    // -922337203685477580 and passes, reaching kMin; digit 9 gives -922337203685477579 and clamps.
    if (value < (kMin + digit) / 10) {
      clamped = true;
      break;
    }
    value = value * 10 - digit;
  }
  // Once clamped, any remaining digits are not read.
  if (clamped) return negative ? kMin : std::numeric_limits<int64_t>::max();
  if (negative) return value;
  // A positive text of exactly 9223372036854775808 accumulates to kMin, whose negation would
  // overflow, so it becomes the maximum.
  return value == kMin ? std::numeric_limits<int64_t>::max() : -value;
}

int32_t ParseInt32(std::string_view text) {
  int64_t value = ParseInt64(text);
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  // Leads 0xE0 to 0xEF start three-byte sequences; 0xF5 and above are never lead bytes and count
  // as single bytes, as do 0x80 to 0xC1 below.
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

uint32_t NextCodePoint(std::string_view text, size_t& pos) {
  auto lead = static_cast<unsigned char>(text[pos]);
  size_t length = Utf8SequenceLength(lead);
  // A sequence cut off by the end of the text is treated like a malformed one: its lead byte
  // alone.
  if (length == 1 || pos + length > text.size()) {
    ++pos;
    return lead;
  }
  // 0x7F >> length keeps the lead's payload bits: for a three-byte lead, 0x7F >> 3 = 0x0F, the low
  // four bits of 1110xxxx.
  uint32_t cp = lead & (0x7F >> length);
  for (size_t k = 1; k < length; ++k) {
    auto byte = static_cast<unsigned char>(text[pos + k]);
    // A byte that is not a continuation ends the sequence early; only the lead is consumed, so the
    // next call starts on that byte.
    if ((byte & 0xC0) != 0x80) {
      ++pos;
      return lead;
    }
    cp = (cp << 6) | (byte & 0x3F);
  }
  pos += length;
  return cp;
}

std::string ValidUtf8(std::string_view text, bool xmlCharacters) {
  auto allowed = [xmlCharacters](uint32_t cp) {
    return !xmlCharacters ||
           ((cp >= 0x20 || cp == 0x09 || cp == 0x0A || cp == 0x0D) && cp != 0xFFFE && cp != 0xFFFF);
  };
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::string encoded;
  for (size_t pos = 0; pos < text.size();) {
    auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80) {
      // A single byte needs no re-encoding; only the XML check can replace it, e.g. the control
      // 0x01.
      out += allowed(lead) ? std::string_view(&text[pos], 1) : kReplacement;
      ++pos;
      continue;
    }
    size_t start = pos;
    // A lead byte that NextCodePoint returns alone re-encodes as two bytes, so it never matches
    // its one source byte and is replaced.
    uint32_t cp = NextCodePoint(text, pos);
    encoded.clear();
    AppendUtf8(encoded, cp);
    // A sequence that does not re-encode to itself was malformed or overlong.
    bool wellFormed = encoded == text.substr(start, pos - start) && !(cp >= 0xD800 && cp <= 0xDFFF) &&
                      cp <= 0x10FFFF;
    // E.g. the overlong E0 80 AF decodes to 0x2F, re-encodes as the single byte "/", and so
    // becomes U+FFFD; ED A0 80 decodes to the surrogate 0xD800 and is refused as well.
    out += wellFormed && allowed(cp) ? std::string_view(encoded) : kReplacement;
  }
  return out;
}

size_t CharacterCount(std::string_view text) {
  size_t count = 0;
  // Each call advances at least one byte, so the loop ends and every malformed byte counts once.
  for (size_t pos = 0; pos < text.size(); ++count) NextCodePoint(text, pos);
  return count;
}

std::string FirstCharacters(std::string_view text, size_t count) {
  size_t pos = 0;
  for (size_t taken = 0; pos < text.size() && taken < count; ++taken) NextCodePoint(text, pos);
  // pos only stops where NextCodePoint leaves it, so a well-formed sequence is never split.
  return std::string(text.substr(0, pos));
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    uint32_t cp = NextCodePoint(text, pos);
    // Above U+FFFF a surrogate pair is written: U+1F600 less 0x10000 is 0xF600, giving 0xD83D and
    // 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      // A malformed byte arrives from NextCodePoint as its own value, so a lone 0xFF becomes the
      // unit 0x00FF.
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t unit = text[i];
    // Only a high surrogate followed by a low one is joined; a lone surrogate goes to AppendUtf8
    // as it is.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    AppendUtf8(out, unit);
  }
  return out;
}

std::u16string Utf16LeUnits(std::string_view bytes) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // i + 1 < size stops before an odd last byte.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    units += static_cast<char16_t>(static_cast<uint8_t>(bytes[i]) |
                                   static_cast<uint8_t>(bytes[i + 1]) << 8);
  return units;
}

std::string Utf16LeText(std::string_view bytes) {
  std::u16string units = Utf16LeUnits(bytes);
  // With no zero unit, find gives npos and substr keeps every unit.
  return Utf16ToUtf8(std::u16string_view(units).substr(0, units.find(u'\0')));
}

std::string PercentEncode(std::string_view value) {
  static const char* hex = "0123456789ABCDEF";
  auto escape = [&](std::string& out, unsigned byte) {
    out += '%';
    out += hex[(byte >> 4) & 0xF];
    out += hex[byte & 0xF];
  };
  std::string out;
  size_t pos = 0;
  while (pos < value.size()) {
    size_t start = pos;
    uint32_t cp = NextCodePoint(value, pos);
    // isalnum is asked only about ASCII codes, so letters of other scripts are never kept. A
    // malformed byte comes back as its own value (at most 0xFF) and is escaped as that byte; e.g.
    // U+00E9 (C3 A9) becomes %E9, while U+20AC becomes %E2%82%AC.
    if (cp < 128 && std::isalnum(static_cast<int>(cp))) {
      out += static_cast<char>(cp);
    } else if (cp <= 0xFF) {
      escape(out, cp);
    } else {
      for (size_t i = start; i < pos; ++i) escape(out, static_cast<unsigned char>(value[i]));
    }
  }
  return out;
}

}  // namespace platform
