#pragma once
// Display texts for error numbers. Internet errors (12000-12175) are this program's own texts
// for the failures of its HTTP library; other numbers are the system's (errno) texts.
#include <cstdint>
#include <string>

namespace server {

inline constexpr int kInternetErrorFirst = 12000;
inline constexpr int kInternetErrorLast = 12175;
inline constexpr int kErrorTimeout = 12002;
inline constexpr int kErrorInternal = 12004;
inline constexpr int kErrorInvalidUrl = 12005;
inline constexpr int kErrorConnectionAborted = 12030;
inline constexpr int kErrorHeaderNotFound = 12150;

// "<text> (error <code>)" (string 125); the text is "Unknown error %08x" (string 124) when the
// number has none.
std::string SystemErrorText(int code);

// The text of a navigation or download result code: Win32-facility codes through
// SystemErrorText, the browser's known codes from their table; "<text> (error <signed code>)".
std::string NavigationErrorText(uint32_t code);

// The Internet error number (12000-12175) that stands for a libcurl result.
int InternetErrorForCurl(int curlCode);

}  // namespace server
