/*
 * Writes JSON by hand. JsonString copies each valid UTF-8 sequence as it is and escapes the rest,
 * and JsonTime and MessagesJson build on it for times and message lists.
 */
#include "vumoctl/json_text.h"

#include <cstdio>

#include "platform/date_time.h"

namespace vumoctl {
namespace {

// The length of the valid UTF-8 sequence at `at`, or 0 when it is not one.
size_t SequenceLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  unsigned char lead = byte(at);
  // C2–DF give two, E0–EF three and F0–F4 four; bytes below C2, among them stray continuation
  // bytes and the overlong leads C0 and C1, give 0.
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
  // At least one continuation byte has been checked here, so reading the second byte stays in
  // range.
  unsigned char second = byte(at + 1);
  // Overlong forms, surrogates and code points past U+10FFFF.
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
      (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
    return 0;
  return length;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t length = SequenceLength(text, i);
      // An invalid byte becomes one U+FFFD escape and only that byte is skipped, so a valid
      // sequence right after it is still kept.
      out += length ? std::string(text.substr(i, length)) : "\\ufffd";
      i += length ? length : 1;
      continue;
    }
    ++i;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string JsonTime(std::optional<int64_t> time) {
  // Zero counts as never, the same as a missing time.
  if (!time || *time == 0) return "null";
  std::string text = platform::UtcTimeText(*time);
  // A time the conversion cannot render gives an empty text and so null.
  return text.empty() ? "null" : JsonString(text);
}

std::string MessagesJson(const std::vector<store::Message>& messages) {
  std::string out = "[";
  for (const store::Message& m : messages) {
    // Objects after the first start with a comma, a line feed and a space, so each sits on its own
    // line; an empty list gives "[]" and a line feed.
    out += std::string(out.size() > 1 ? ",\n " : "") + "{\"id\": " + JsonString(m.id) +
           ", \"channel\": " + JsonString(m.Param("mfgr")) +
           ", \"topic\": " + JsonString(m.Param("topic")) +
           ", \"added\": " + JsonString(m.Param("added")) +
           ", \"unread\": " + (m.unread ? "true" : "false") +
           ", \"deleted\": " + (m.deleted ? "true" : "false") +
           ", \"order\": " + std::to_string(m.msgorder) +
           ", \"title\": " + JsonString(m.Param("title")) +
           ", \"url\": " + JsonString(m.Param("url")) + "}";
  }
  return out + "]\n";
}

}  // namespace vumoctl
