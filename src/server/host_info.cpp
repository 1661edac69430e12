/*
 * Gathers what the client tells the server about its host: language and country codes taken from
 * the locale, the kernel version, the platform, a session id and the install paths. HostInfo fixes
 * the language and country codes and a per-object session id when it is built. UserAgent and
 * BuildClientInfo combine these with the kernel release, read at each call. The source
 * manufacturer is cached in a string that copies share, and the free functions read product
 * values, the local-machine hive or the platform layer afresh each time.
 */
#include "server/host_info.h"

#include <cctype>
#include <optional>
#include <utility>

#include "platform/folders.h"
#include "platform/kernel.h"
#include "platform/network.h"
#include "platform/product.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/user_language.h"
#include "platform/uuid_text.h"
#include "server/deployment.h"

namespace server {
namespace {

constexpr char kSessionPrefix = 'V';
constexpr size_t kMaxSourceCharacters = 9;

// Language and territory of "ll_TT.codeset@modifier".
void SplitLocale(const std::string& locale, std::string& language, std::string& territory) {
  // For example, "de_AT.UTF-8@euro" gives "de_AT", so language "de" and territory "AT"; "C.UTF-8"
  // gives language "c" and no territory.
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  size_t underscore = name.find('_');
  language = platform::ToLowerAscii(name.substr(0, underscore));
  territory = underscore == std::string::npos ? "" : platform::ToUpperAscii(name.substr(underscore + 1));
}

std::optional<std::string> ProductString(const char* name) {
  auto value = platform::QueryProductValue(name);
  return value ? platform::AsString(*value) : std::nullopt;
}

}  // namespace

std::string OsVersionText() {
  platform::KernelRelease v = platform::RunningKernelRelease();
  return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
}

bool OsVersionAtLeast(int major, int minor, int servicePackMajor) {
  platform::KernelRelease v = platform::RunningKernelRelease();
  // Compares major, then minor, then the patch level against servicePackMajor: 5.15.3 is at least
  // (5, 15, 2) and (5, 10, 9), but not (6, 0, 0).
  if (v.major != major) return v.major > major;
  if (v.minor != minor) return v.minor > minor;
  return v.patch >= servicePackMajor;
}

std::string PlatformText() {
  // "Linux x64" comes only from a build with 4-byte pointers on a 64-bit kernel; every other case
  // gives "Linux".
  return sizeof(void*) == 4 && platform::IsKernel64Bit() ? "Linux x64" : "Linux";
}

std::string LanguageCodeForLocale(const std::string& locale) {
  std::string language, territory;
  SplitLocale(locale, language, territory);
  // The C and POSIX locales, and a locale with no language, count as US English.
  if (language.empty() || language == "c" || language == "posix") return "ENU";
  // The desktop's abbreviated language names: the language, then a letter for the region.
  static const std::map<std::string, std::string> byLocale = {
      {"en_US", "ENU"}, {"en_GB", "ENG"}, {"en_AU", "ENA"}, {"en_CA", "ENC"}, {"en_NZ", "ENZ"},
      {"en_IE", "ENI"}, {"en_ZA", "ENS"}, {"en_IN", "ENN"}, {"de_DE", "DEU"}, {"de_AT", "DEA"},
      {"de_CH", "DES"}, {"de_LU", "DEL"}, {"fr_FR", "FRA"}, {"fr_BE", "FRB"}, {"fr_CA", "FRC"},
      {"fr_CH", "FRS"}, {"fr_LU", "FRL"}, {"es_ES", "ESN"}, {"es_MX", "ESM"}, {"es_AR", "ESS"},
      {"es_CO", "ESO"}, {"es_US", "EST"}, {"it_IT", "ITA"}, {"it_CH", "ITS"}, {"nl_NL", "NLD"},
      {"nl_BE", "NLB"}, {"pt_BR", "PTB"}, {"pt_PT", "PTG"}, {"zh_CN", "CHS"}, {"zh_SG", "ZHI"},
      {"zh_TW", "CHT"}, {"zh_HK", "ZHH"}, {"sv_SE", "SVE"}, {"sv_FI", "SVF"},
  };
  static const std::map<std::string, std::string> byLanguage = {
      {"en", "ENU"}, {"de", "DEU"}, {"fr", "FRA"}, {"es", "ESN"}, {"it", "ITA"}, {"nl", "NLD"},
      {"pt", "PTB"}, {"ja", "JPN"}, {"ko", "KOR"}, {"zh", "CHS"}, {"ru", "RUS"}, {"pl", "PLK"},
      {"sv", "SVE"}, {"nb", "NOR"}, {"no", "NOR"}, {"nn", "NON"}, {"da", "DAN"}, {"fi", "FIN"},
      {"cs", "CSY"}, {"sk", "SKY"}, {"hu", "HUN"}, {"tr", "TRK"}, {"el", "ELL"}, {"he", "HEB"},
      {"ar", "ARA"}, {"th", "THA"}, {"uk", "UKR"}, {"ro", "ROM"}, {"bg", "BGR"}, {"hr", "HRV"},
      {"sl", "SLV"}, {"et", "ETI"}, {"lv", "LVI"}, {"lt", "LTH"}, {"vi", "VIT"}, {"id", "IND"},
      {"ca", "CAT"}, {"is", "ISL"}, {"hi", "HIN"}, {"ms", "MSL"}, {"fa", "FAR"}, {"sr", "SRL"},
  };
  // The full locale is tried first, then the language alone: "de_AT" gives "DEA", while "de_IT"
  // falls through to "DEU".
  if (auto it = byLocale.find(language + "_" + territory); it != byLocale.end()) return it->second;
  if (auto it = byLanguage.find(language); it != byLanguage.end()) return it->second;
  // Otherwise the language's letters and the region's first letter, as the table does.
  std::string code = platform::ToUpperAscii(language.substr(0, 2));
  code += territory.empty() ? code.substr(0, 1) : territory.substr(0, 1);
  return code.substr(0, 3);
}

std::string CountryCodeForLocale(const std::string& locale) {
  std::string language, territory;
  SplitLocale(locale, language, territory);
  // Only exactly two letters count, so "es_419" and a locale without a region give "".
  bool letters = territory.size() == 2 && std::isalpha(static_cast<unsigned char>(territory[0])) &&
                 std::isalpha(static_cast<unsigned char>(territory[1]));
  return letters ? territory : std::string();
}

// The language code is three characters, each taken as its low 8 bits.
HostInfo::HostInfo(std::string languageCode, std::string countryCode)
    : languageCode_(languageCode.substr(0, 3)),
      countryCode_(std::move(countryCode)),
      sessionId_(std::string(1, kSessionPrefix) + platform::NewUuidText()),
      sourceManufacturer_(std::make_shared<std::string>()) {}

// The language comes from the user's message language and the country from the messages locale,
// and the two may differ.
HostInfo HostInfo::FromEnvironment() {
  return HostInfo(LanguageCodeForLocale(platform::UserMessageLanguage()),
                  CountryCodeForLocale(platform::MessagesLocaleName()));
}

std::string HostInfo::UserAgent() const {
  return std::string(platform::kProductName) + "/" + platform::kDisplayVersion + " (Linux; Linux " +
         OsVersionText() + "; " + languageCode_ + "; " + countryCode_ + "; r" +
         platform::kBuildRevision + ")";
}

// "osys" and "plat" are read again at each call, while "sess" stays the same for the object and
// its copies.
ClientInfo HostInfo::BuildClientInfo(const ClientSettings& settings) const {
  return {{"ctry", countryCode_},
          {"lang", languageCode_},
          {"oemn", settings.computerMaker},
          {"osys", OsVersionText()},
          {"plat", PlatformText()},
          {"usid", settings.userId},
          {"vers", platform::kVersionText},
          {"srce", SourceManufacturerCode(settings.originalManufacturer)},
          {"sess", sessionId_}};
}

std::string HostInfo::SourceManufacturerCode(const std::string& originalManufacturer) const {
  // The first non-empty value sticks; once it is cached, later arguments are ignored.
  std::string& cache = *sourceManufacturer_;
  if (cache.empty()) cache = originalManufacturer;
  if (cache.empty()) {
    auto value = ProductString("OriginalSource");
    // When OriginalSource is missing or longer than nine characters, the channel is returned
    // without caching, so the next call reads it again. An empty value is cached as empty and also
    // gives the channel.
    if (!value || platform::CharacterCount(*value) > kMaxSourceCharacters) return platform::kProductChannel;
    cache = *value;
  }
  return cache.empty() ? platform::kProductChannel : cache;
}

bool IsOobeComplete() {
  platform::RegistryHive hive = platform::LoadHive(platform::RegistryRoot::LocalMachine);
  const char* state = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\State";
  // An ImageState string decides the answer by itself; a value of another type falls through to
  // the OOBE check.
  if (const platform::RegistryValue* image = hive.FindValue(state, "ImageState")) {
    if (auto text = platform::AsString(*image)) return *text == "IMAGE_STATE_COMPLETE";
  }
  const char* oobe = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\OOBE";
  if (const platform::RegistryValue* welcome = hive.FindValue(oobe, "RunWelcomeProcess")) {
    auto number = platform::AsNumber(*welcome);
    // Only a nonzero DWORD RunWelcomeProcess means setup is incomplete; without either value,
    // setup counts as complete.
    if (welcome->type == platform::kRegDword && number && *number != 0) return false;
  }
  return true;
}

bool IsNetworkAvailable() { return platform::IsNetworkUp(); }

std::string ExecutableDirectory() { return platform::ProgramDirectory(); }

std::string InstallDirectory() {
  auto path = ProductString("InstallPath");
  // An InstallPath that is missing, empty or longer than 260 characters falls back to the
  // program's folder.
  if (!path || path->empty() || platform::CharacterCount(*path) > 260) return ExecutableDirectory();
  // The result is the value's parent folder, so "/opt/vumo/client" gives "/opt/vumo"; a value
  // without any "/" also falls back to the program's folder.
  size_t slash = path->find_last_of('/');
  return slash == std::string::npos ? ExecutableDirectory() : path->substr(0, slash);
}

}  // namespace server
