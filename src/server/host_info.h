#pragma once
// What the client tells the server about itself and this machine (HostInfo), and a few facts
// the rest of the program asks about the host.
#include <map>
#include <memory>
#include <string>

namespace server {

// Text → text, ordered by plain byte comparison of the keys.
using ClientInfo = std::map<std::string, std::string>;

// The user's settings that go into the client's description.
struct ClientSettings {
  std::string computerMaker;         // "ComputerMfgr"
  std::string userId;                // "USID"
  std::string originalManufacturer;  // "OriginalManufacturer"
};

// The kernel release as "major.minor.patch" ("6.1.0" for 6.1.0-18-amd64).
std::string OsVersionText();
// Compares the kernel's major, minor and patch numbers with the given ones.
bool OsVersionAtLeast(int major, int minor, int servicePackMajor);
// "Linux", with " x64" for a 32-bit program on a 64-bit kernel.
std::string PlatformText();

// Three upper-case letters for the language of a locale name ("en_US.UTF-8" → "ENU",
// "de_DE" → "DEU"); "ENU" for the C and POSIX locales and when nothing is set.
std::string LanguageCodeForLocale(const std::string& locale);
// The two-letter territory of a locale name in upper case ("" when it names none).
std::string CountryCodeForLocale(const std::string& locale);

// This process as the server sees it: the user's language and country, the session, and the
// manufacturer the installation came from. Start-up builds it once (FromEnvironment) and hands
// it to everything that describes the client; copies describe the same process and share the
// source manufacturer they found. Used on the user-interface thread.
class HostInfo {
 public:
  // A new session (its own session id) with the given language and country codes ("" for none).
  explicit HostInfo(std::string languageCode = "", std::string countryCode = "");
  // The language of the user's message-language choice (platform::UserMessageLanguage), the
  // country of the messages locale, a new session.
  static HostInfo FromEnvironment();

  // Three upper-case letters of the user's language ("ENU"); "" when built without one.
  const std::string& LanguageCode() const { return languageCode_; }
  // The two-letter country of the user's locale, "" when it names none.
  const std::string& CountryCode() const { return countryCode_; }
  // "V" followed by a new lower-case UUID: one per session, so one per process.
  const std::string& SessionId() const { return sessionId_; }

  // "VUMO Client/1.20 (Linux; Linux <os version>; <language>; <country>; r3792)".
  std::string UserAgent() const;
  // The nine keys ctry, lang, oemn, osys, plat, usid, vers, srce, sess.
  ClientInfo BuildClientInfo(const ClientSettings& settings) const;
  // The manufacturer the installation came from: `originalManufacturer` (the setting
  // "OriginalManufacturer"), else the registry value "OriginalSource" (at most 9 characters) of
  // the product key (HKLM, else HKCU); "QORV" when neither gives one. A found code is kept for
  // the rest of the session; "QORV" is not, so a later call looks again.
  std::string SourceManufacturerCode(const std::string& originalManufacturer) const;

 private:
  std::string languageCode_;
  std::string countryCode_;
  std::string sessionId_;
  std::shared_ptr<std::string> sourceManufacturer_;
};

// False only when the machine's setup state in the HKLM hive says setup has not finished.
bool IsOobeComplete();
// True when the machine is online (platform::IsNetworkUp: the desktop's network monitor).
bool IsNetworkAvailable();

// The folder of the running program.
std::string ExecutableDirectory();
// The folder of "InstallPath" (the client's path) in the product key (HKLM, else HKCU), else
// ExecutableDirectory().
std::string InstallDirectory();

}  // namespace server
