#pragma once
// What the client tells the server about itself and this machine, and a few facts the rest of
// the program asks about the host. Called on the user-interface thread; the process-wide values
// (language code, session id, source-manufacturer cache) are created on first use.
#include <map>
#include <string>

namespace store {
class Settings;
}

namespace server {

// Text → text, ordered by plain byte comparison of the keys.
using ClientInfo = std::map<std::string, std::string>;

// The kernel release as "major.minor.patch" ("6.1.0" for 6.1.0-18-amd64).
std::string OsVersionText();
// Compares the kernel's major, minor and patch numbers with the given ones.
bool OsVersionAtLeast(int major, int minor, int servicePackMajor);
// "Linux", with " x64" for a 32-bit program on a 64-bit kernel.
std::string PlatformText();

// The user's locale name: the first of LC_ALL, LC_MESSAGES and LANG that is set.
std::string UserLocaleName();
// Three upper-case letters for the language of a locale name ("en_US.UTF-8" → "ENU",
// "de_DE" → "DEU"); "ENU" for the C and POSIX locales and when nothing is set.
std::string LanguageCodeForLocale(const std::string& locale);
// The two-letter territory of a locale name in upper case ("" when it names none).
std::string CountryCodeForLocale(const std::string& locale);
std::string CountryCode();

// The process-wide language code: "" until start-up sets it.
const std::string& LanguageCode();
void SetLanguageCode(const std::string& code);
// Sets it from the user's locale, as every program does at start-up.
void SetLanguageFromUserLocale();

// "VUMO Client/1.20 (Linux; Linux <os version>; <language>; <country>; r3792)".
std::string UserAgent();

// The nine keys ctry, lang, oemn, osys, plat, usid, vers, srce, sess.
ClientInfo BuildClientInfo(const store::Settings& settings);
ClientInfo BuildClientInfo();

// The manufacturer the installation came from: the setting "OriginalManufacturer", else the
// registry value "OriginalSource" (at most 9 characters) of the product key (HKLM, else HKCU);
// "QORV" when neither gives one. A found code is kept for the rest of the process.
std::string SourceManufacturerCode(const store::Settings& settings);
std::string SourceManufacturerCode();

// "V" followed by a new lower-case UUID, the same for the whole process.
const std::string& SessionId();

// False only when the machine's setup state in the HKLM hive says setup has not finished.
bool IsOobeComplete();
// True when the machine is online (platform::IsNetworkUp: the desktop's network monitor).
bool IsNetworkAvailable();

// The folder of the running program.
std::string ExecutableDirectory();
// The folder of "InstallPath" (the client's path) in the product key (HKLM, else HKCU), else
// ExecutableDirectory().
std::string InstallDirectory();

// Forgets the process-wide values, as a new process would start; for tests.
void ResetHostInfoForTests();

}  // namespace server
