#include "server/host_info.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/folders.h"
#include "platform/registry.h"
#include "server/deployment.h"
#include "server/error_texts.h"
#include "server/server_connection.h"
#include "store/settings.h"
#include "support/temp_home.h"

namespace server {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;

class HostInfoTest : public ::testing::Test {
 protected:
  HostInfoTest() { ResetHostInfoForTests(); }
  ~HostInfoTest() override { ResetHostInfoForTests(); }
  void SetProduct(RegistryRoot root, const char* name, const RegistryValue& value) {
    ASSERT_TRUE(platform::SetRegistryValue(root, kProductKey, name, value));
  }
  testing_support::TempHome home_;
};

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

TEST_F(HostInfoTest, DescribesTheClientAndTheHost) {
  setenv("LC_ALL", "de_AT.UTF-8", 1);
  SetLanguageFromUserLocale();
  EXPECT_EQ(LanguageCode(), "DEA");
  std::string os = OsVersionText();
  EXPECT_TRUE(std::regex_match(os, std::regex(R"(\d+\.\d+\.\d+)"))) << os;
  EXPECT_EQ(PlatformText(), sizeof(void*) == 8 ? "Linux" : PlatformText());
  EXPECT_EQ(UserAgent(), "VUMO Client/1.20 (Linux; Linux " + os + "; DEA; AT; r3792)");

  store::Settings settings;
  settings.Set("USID", "u-1");
  settings.Set("ComputerMfgr", "Vesk Computer Corp.");
  ClientInfo info = BuildClientInfo(settings);
  EXPECT_EQ(info, (ClientInfo{{"ctry", "AT"}, {"lang", "DEA"}, {"oemn", "Vesk Computer Corp."},
                              {"osys", os}, {"plat", PlatformText()}, {"usid", "u-1"},
                              {"vers", "0120"}, {"srce", "QORV"}, {"sess", SessionId()}}));
  unsetenv("LC_ALL");
  EXPECT_TRUE(OsVersionAtLeast(2, 6, 0));
  EXPECT_FALSE(OsVersionAtLeast(999, 0, 0));
}

TEST_F(HostInfoTest, SessionIdIsFixedForTheProcess) {
  std::string id = SessionId();
  EXPECT_TRUE(std::regex_match(id, std::regex("V[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}")));
  EXPECT_EQ(SessionId(), id);
  ResetHostInfoForTests();  // as a new process
  EXPECT_NE(SessionId(), id);
}

TEST_F(HostInfoTest, SourceManufacturerComesFromSettingsThenTheRegistryAndIsKept) {
  store::Settings settings;
  EXPECT_EQ(SourceManufacturerCode(settings), "QORV");
  SetProduct(RegistryRoot::CurrentUser, "OriginalSource", RegistryValue::String("VESK"));
  EXPECT_EQ(SourceManufacturerCode(settings), "VESK");  // "QORV" was not kept
  platform::DeleteRegistryKey(RegistryRoot::CurrentUser, kProductKey);
  EXPECT_EQ(SourceManufacturerCode(settings), "VESK");  // kept for the process

  ResetHostInfoForTests();
  settings.Set("OriginalManufacturer", "ACME");
  SetProduct(RegistryRoot::CurrentUser, "OriginalSource", RegistryValue::String("VESK"));
  EXPECT_EQ(SourceManufacturerCode(settings), "ACME");

  settings.Remove("OriginalManufacturer");
  for (auto [value, expected] : {std::pair{"ABCDEFGHI", "ABCDEFGHI"}, {"ABCDEFGHIJ", "QORV"}}) {
    ResetHostInfoForTests();
    SetProduct(RegistryRoot::CurrentUser, "OriginalSource", RegistryValue::String(value));
    EXPECT_EQ(SourceManufacturerCode(settings), expected) << value;
  }
  // The machine's key comes first, even without the value.
  ResetHostInfoForTests();
  SetProduct(RegistryRoot::LocalMachine, "InstallPath", RegistryValue::String("/opt/vumo/vumoClient"));
  EXPECT_EQ(SourceManufacturerCode(settings), "QORV");
}

TEST_F(HostInfoTest, SetupStateDecidesWhetherOobeIsComplete) {
  const char* state = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\State";
  const char* oobe = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Setup\\OOBE";
  auto set = [](const char* key, const char* name, const RegistryValue& value) {
    platform::SetRegistryValue(RegistryRoot::LocalMachine, key, name, value);
  };
  EXPECT_TRUE(IsOobeComplete());
  set(oobe, "RunWelcomeProcess", RegistryValue::Dword(1));
  EXPECT_FALSE(IsOobeComplete());
  set(oobe, "RunWelcomeProcess", RegistryValue::String("1"));  // not a number: ignored
  EXPECT_TRUE(IsOobeComplete());
  set(state, "ImageState", RegistryValue::String("IMAGE_STATE_COMPLETE"));
  set(oobe, "RunWelcomeProcess", RegistryValue::Dword(1));
  EXPECT_TRUE(IsOobeComplete());  // the image state wins
  set(state, "ImageState", RegistryValue::String("IMAGE_STATE_UNDEPLOYABLE"));
  set(oobe, "RunWelcomeProcess", RegistryValue::Dword(0));
  EXPECT_FALSE(IsOobeComplete());
}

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

TEST_F(HostInfoTest, EndpointUrlsComeFromTheDeploymentValues) {
  EXPECT_EQ(ServerUrl(false), "https://rpc.vumo-service.net/zelplex/vumo/rpc/vumo.php");
  EXPECT_EQ(ServerUrl(true), "http://rpctest.vumo-service.net/zelplex/vumo/rpc/vumo.php?debug=1");
  SetProduct(RegistryRoot::LocalMachine, "TestHost", RegistryValue::String("127.0.0.1:8080"));
  EXPECT_EQ(ServerUrl(true), "http://127.0.0.1:8080/zelplex/vumo/rpc/vumo.php?debug=1");
  EXPECT_EQ(LoadDeployment().webHost, "www.quorvane.com");
}

}  // namespace
}  // namespace server
