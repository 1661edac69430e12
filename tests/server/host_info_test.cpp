/*
 * Checks how the client describes itself and its host to the server. This covers texts for numeric
 * error codes, language and country codes taken from locale variables, the user agent and the
 * client-info fields, and the per-session id. It also covers the source manufacturer code, the
 * setup-state check and the install directory read through the platform registry, and the endpoint
 * URLs. Tests that write registry values use a fixture with a temporary home directory.
 */
#include "server/host_info.h"

#include <gtest/gtest.h>

#include <optional>
#include <regex>

#include "platform/folders.h"
#include "platform/registry.h"
#include "server/deployment.h"
#include "server/error_texts.h"
#include "server/server_connection.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

namespace server {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;
using testing_support::ScopedEnv;

// SetProduct writes one value under the product key. Its assertion ends only the helper on
// failure, not the calling test.
class HostInfoTest : public ::testing::Test {
 protected:
  void SetProduct(RegistryRoot root, const char* name, const RegistryValue& value) {
    ASSERT_TRUE(platform::SetRegistryValue(root, kProductKey, name, value));
  }
  testing_support::TempHome home_;
};

// Codes the system knows get their message, and the internet codes 12002 and 12150 get their own
// texts. Any other code prints as eight hex digits of its 32-bit pattern, followed by the decimal
// value, so -3 shows as fffffffd.
TEST(ErrorTexts, SystemAndInternetErrors) {
  struct {
    int code;
    const char* text;
  } cases[] = {
      {0xABCD, "Unknown error 0000abcd (error 43981)"},
      {12002, "The operation timed out (error 12002)"},
      {12150, "The requested header could not be found (error 12150)"},
      {12003, "Unknown error 00002ee3 (error 12003)"},
      {5, "Input/output error (error 5)"},
      {-3, "Unknown error fffffffd (error -3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(SystemErrorText(c.code), c.text) << c.code;
}

// The decimal part is the code read as a signed 32-bit value. 0x80070005 wraps system code 5 and
// reads as that code's text, and an unknown code falls back to the hex form.
TEST(ErrorTexts, NavigationErrors) {
  struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0x800C0005, "The requested resource was not found (error -2146697211)"},
      {0x800C0019, "The Secure Sockets Layer (SSL) certificate is invalid (error -2146697191)"},
      {0x80070005, "Input/output error (error 5)"},
      {0x80004005, "Unknown error 80004005 (error -2147467259)"},
  };
  for (const auto& c : cases) EXPECT_EQ(NavigationErrorText(c.code), c.text) << std::hex << c.code;
}

// The language code is three letters: the two-letter language plus one letter for the regional
// variant where known, so de_CH gives DES and en_GB gives ENG. C, POSIX, C.UTF-8 and an empty text
// give ENU with no country, and an unknown pair keeps its letters, so xx_YY gives XXY.
TEST(Locale, LanguageAndCountryCodes) {
  struct {
    const char* locale;
    const char* language;
    const char* country;
  } cases[] = {
      {"en_US.UTF-8", "ENU", "US"}, {"en_GB.UTF-8", "ENG", "GB"}, {"de_DE.UTF-8@euro", "DEU", "DE"},
      {"de_CH", "DES", "CH"},       {"pt_BR", "PTB", "BR"},       {"fr", "FRA", ""},
      {"ja_JP.eucJP", "JPN", "JP"}, {"C", "ENU", ""},             {"POSIX", "ENU", ""},
      {"C.UTF-8", "ENU", ""},       {"", "ENU", ""},              {"xx_YY", "XXY", "YY"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageCodeForLocale(c.locale), c.language) << c.locale;
    EXPECT_EQ(CountryCodeForLocale(c.locale), c.country) << c.locale;
  }
}

// The language is the user's message-language choice (LANGUAGE counts, except under the C
// locale); the country is the locale's.
TEST(HostInfo, LanguageFollowsTheMessageLanguageChoiceAndCountryTheLocale) {
  // An empty optional unsets that variable for the case.
  struct {
    std::optional<std::string> lcAll, lcMessages, lang, language;
    const char* languageCode;
    const char* country;
  } cases[] = {
      {{}, {}, "de_DE.UTF-8", {}, "DEU", "DE"},
      {{}, {}, "en_US.UTF-8", "de", "DEU", "US"},
      {{}, {}, "en_US", "fr:de", "FRA", "US"},
      {{}, {}, "C", "de", "ENU", ""},
      {{}, {}, "POSIX", "de", "ENU", ""},
      {"de_AT.UTF-8", {}, "en_US", {}, "DEA", "AT"},
      {{}, "de_CH.UTF-8", "en_GB", {}, "DES", "CH"},
      {{}, {}, {}, {}, "ENU", ""},
      {{}, {}, {}, "de", "ENU", ""},  // no locale at all is the C locale
      {{}, {}, "de_CH", "", "DES", "CH"},
      {{}, {}, "en_US", ":de", "DEU", "US"},
      {"", "", "pt_BR", "", "PTB", "BR"},  // empty variables count as unset
  };
  // LC_ALL wins over LC_MESSAGES, and LC_MESSAGES wins over LANG. LANGUAGE can then change the
  // language unless the locale is C, and its first non-empty entry counts, so ":de" gives DEU
  // while "fr:de" gives FRA.
  for (const auto& c : cases) {
    ScopedEnv lcAll("LC_ALL", c.lcAll), lcMessages("LC_MESSAGES", c.lcMessages),
        lang("LANG", c.lang), language("LANGUAGE", c.language);
    HostInfo host = HostInfo::FromEnvironment();
    // Lists the four values, with "-" for unset, to identify a failing case.
    std::string shown = c.lcAll.value_or("-") + " " + c.lcMessages.value_or("-") + " " +
                        c.lang.value_or("-") + " " + c.language.value_or("-");
    EXPECT_EQ(host.LanguageCode(), c.languageCode) << shown;
    EXPECT_EQ(host.CountryCode(), c.country) << shown;
  }
}

TEST_F(HostInfoTest, DescribesTheClientAndTheHost) {
  // A four-letter language code is cut to three letters, as ENUS becomes ENU.
  EXPECT_EQ(HostInfo().LanguageCode(), "");  // until start-up has read the locale
  EXPECT_EQ(HostInfo("ENUS", "US").LanguageCode(), "ENU");
  HostInfo host("DEA", "AT");
  std::string os = OsVersionText();
  EXPECT_TRUE(std::regex_match(os, std::regex(R"(\d+\.\d+\.\d+)"))) << os;
  EXPECT_EQ(PlatformText(), sizeof(void*) == 8 ? "Linux" : PlatformText());
  // The user agent joins the platform, the OS version and both codes with a fixed version and
  // revision.
  EXPECT_EQ(host.UserAgent(), "VUMO Client/1.20 (Linux; Linux " + os + "; DEA; AT; r3792)");

  // Fields go out under four-letter keys. Version 1.20 is sent as 0120, the source falls back to a
  // default code when no original manufacturer is set, and the session id is the host's own.
  ClientInfo info = host.BuildClientInfo(
      {.computerMaker = "Vesk Computer Corp.", .userId = "u-1", .originalManufacturer = ""});
  EXPECT_EQ(info, (ClientInfo{{"ctry", "AT"}, {"lang", "DEA"}, {"oemn", "Vesk Computer Corp."},
                              {"osys", os}, {"plat", PlatformText()}, {"usid", "u-1"},
                              {"vers", "0120"}, {"srce", "QORV"}, {"sess", host.SessionId()}}));
  // Compares against the running system's version: any system at 2.6.0 or later passes.
  EXPECT_TRUE(OsVersionAtLeast(2, 6, 0));
  EXPECT_FALSE(OsVersionAtLeast(999, 0, 0));
  // The source is the original manufacturer when one is set.
  EXPECT_EQ(HostInfo("DEA", "AT").BuildClientInfo({.computerMaker = "", .userId = "", .originalManufacturer = "ACME"}).at("srce"), "ACME");
}

TEST(HostInfo, EachSessionHasItsOwnId) {
  HostInfo host;
  std::string id = host.SessionId();
  // The id is "V" followed by a lowercase UUID in 8-4-4-4-12 form. Copies share it, and each newly
  // built HostInfo gets another.
  EXPECT_TRUE(std::regex_match(id, std::regex("V[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}"))) << id;
  HostInfo copy = host;
  EXPECT_EQ(copy.SessionId(), id);
  EXPECT_NE(HostInfo().SessionId(), id);  // as in a new process
  EXPECT_NE(HostInfo::FromEnvironment().SessionId(), id);
}

// A non-empty setting wins. Otherwise the registry value is looked up, and a value found there is
// kept in state that the HostInfo shares with its copies. The default code is not kept, so a later
// registry value still takes effect.
TEST_F(HostInfoTest, SourceManufacturerComesFromSettingsThenTheRegistryAndIsKept) {
  std::string setting;  // the setting "OriginalManufacturer"
  HostInfo host;
  HostInfo copy = host;
  EXPECT_EQ(host.SourceManufacturerCode(setting), "QORV");
  SetProduct(RegistryRoot::CurrentUser, "OriginalSource", RegistryValue::String("VESK"));
  EXPECT_EQ(host.SourceManufacturerCode(setting), "VESK");  // "QORV" was not kept
  platform::DeleteRegistryKey(RegistryRoot::CurrentUser, kProductKey);
  EXPECT_EQ(host.SourceManufacturerCode(setting), "VESK");  // kept for the session
  EXPECT_EQ(copy.SourceManufacturerCode(setting), "VESK");  // by every copy of it
  EXPECT_EQ(HostInfo().SourceManufacturerCode(setting), "QORV");  // a new session looks again

  setting = "ACME";
  SetProduct(RegistryRoot::CurrentUser, "OriginalSource", RegistryValue::String("VESK"));
  EXPECT_EQ(HostInfo().SourceManufacturerCode(setting), "ACME");

  setting.clear();
  // A registry value of up to nine characters is used as it is; a ten-character value falls back
  // to the default.
  for (auto [value, expected] : {std::pair{"ABCDEFGHI", "ABCDEFGHI"}, {"ABCDEFGHIJ", "QORV"}}) {
    SetProduct(RegistryRoot::CurrentUser, "OriginalSource", RegistryValue::String(value));
    EXPECT_EQ(HostInfo().SourceManufacturerCode(setting), expected) << value;
  }
  // The machine's key comes first, even without the value.
  SetProduct(RegistryRoot::LocalMachine, "InstallPath", RegistryValue::String("/opt/vumo/vumoClient"));
  // Once the machine-wide product key exists, it is read instead of the user's key, so the user's
  // OriginalSource no longer counts.
  EXPECT_EQ(HostInfo().SourceManufacturerCode(setting), "QORV");
}

TEST_F(HostInfoTest, SetupStateDecidesWhetherOobeIsComplete) {
  const char* state = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\State";
  const char* oobe = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\OOBE";
  auto set = [](const char* key, const char* name, const RegistryValue& value) {
    platform::SetRegistryValue(RegistryRoot::LocalMachine, key, name, value);
  };
  // With no setup values present, setup counts as complete.
  EXPECT_TRUE(IsOobeComplete());
  set(oobe, "RunWelcomeProcess", RegistryValue::Dword(1));
  EXPECT_FALSE(IsOobeComplete());
  set(oobe, "RunWelcomeProcess", RegistryValue::String("1"));  // not a number: ignored
  EXPECT_TRUE(IsOobeComplete());
  set(state, "ImageState", RegistryValue::String("IMAGE_STATE_COMPLETE"));
  set(oobe, "RunWelcomeProcess", RegistryValue::Dword(1));
  // An ImageState of IMAGE_STATE_COMPLETE overrides RunWelcomeProcess; any other image state makes
  // setup incomplete even when RunWelcomeProcess is 0.
  EXPECT_TRUE(IsOobeComplete());  // the image state wins
  set(state, "ImageState", RegistryValue::String("IMAGE_STATE_UNDEPLOYABLE"));
  set(oobe, "RunWelcomeProcess", RegistryValue::Dword(0));
  EXPECT_FALSE(IsOobeComplete());
}

// With no InstallPath the directory is the executable's own; otherwise it is the directory of the
// stored path, and the machine's value wins over the user's.
TEST_F(HostInfoTest, InstallDirectoryFollowsTheInstallPath) {
  EXPECT_EQ(InstallDirectory(), ExecutableDirectory());
  EXPECT_EQ(ExecutableDirectory(), platform::ProgramDirectory());
  SetProduct(RegistryRoot::CurrentUser, "InstallPath", RegistryValue::String("/home/u/vumo/vumoClient"));
  EXPECT_EQ(InstallDirectory(), "/home/u/vumo");
  SetProduct(RegistryRoot::LocalMachine, "InstallPath", RegistryValue::String("/opt/vumo/vumoClient"));
  EXPECT_EQ(InstallDirectory(), "/opt/vumo");
  // The limit counts characters: 259 two-byte ones pass, 261 do not.
  for (auto [letters, expected] : {std::pair<size_t, bool>{259 - 13, true}, {261 - 12, false}}) {
    std::string folder = "/";
    for (size_t i = 0; i < letters; ++i) folder += "\xc3\xa9";
    SetProduct(RegistryRoot::LocalMachine, "InstallPath", RegistryValue::String(folder + "/vumoClient"));
    EXPECT_EQ(InstallDirectory(), expected ? folder : ExecutableDirectory()) << letters;
  }
}

// Without registry values the production HTTPS URL is used, or the test URL with debug=1 when
// asked for. A machine TestHost value replaces only the host and port of the test URL.
TEST_F(HostInfoTest, EndpointUrlsComeFromTheDeploymentValues) {
  EXPECT_EQ(ServerUrl(false), "https://rpc.vumo-service.net/zelplex/vumo/rpc/vumo.php");
  EXPECT_EQ(ServerUrl(true), "http://rpctest.vumo-service.net/zelplex/vumo/rpc/vumo.php?debug=1");
  SetProduct(RegistryRoot::LocalMachine, "TestHost", RegistryValue::String("127.0.0.1:8080"));
  EXPECT_EQ(ServerUrl(true), "http://127.0.0.1:8080/zelplex/vumo/rpc/vumo.php?debug=1");
  EXPECT_EQ(LoadDeployment().webHost, "www.quorvane.com");
}

}  // namespace
}  // namespace server
