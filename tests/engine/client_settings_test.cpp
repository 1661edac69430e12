/*
 * Checks that the client settings read from a settings store, and the client description built
 * from a host and those settings, reflect the store's values at the moment of each call rather
 * than values taken earlier.
 */
#include "engine/client_settings.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

TEST(ClientSettings, DescriptionReadsTheSettingsAsTheyAreAtTheCall) {
  store::Settings settings;
  settings.Set("ComputerMfgr", "Vesk Computer Corp.");
  settings.Set("USID", "u-1");
  settings.Set("OriginalManufacturer", "ACME");
  server::ClientSettings read = ClientSettingsOf(settings);
  EXPECT_EQ(read.computerMaker, "Vesk Computer Corp.");
  EXPECT_EQ(read.userId, "u-1");
  EXPECT_EQ(read.originalManufacturer, "ACME");

  // The host supplies the value reported under lang; the other description keys come from the
  // settings.
  server::HostInfo host("DEA", "AT");
  server::ClientInfo info = DescribeClient(host, settings);
  EXPECT_EQ(info.at("oemn"), "Vesk Computer Corp.");
  EXPECT_EQ(info.at("usid"), "u-1");
  EXPECT_EQ(info.at("srce"), "ACME");
  EXPECT_EQ(info.at("lang"), "DEA");
  EXPECT_EQ(SourceManufacturerOf(host, settings), "ACME");

  settings.Set("usid", "u-2");  // keys are read ignoring case, and again at every call
  EXPECT_EQ(DescribeClient(host, settings).at("usid"), "u-2");
}

}  // namespace
}  // namespace engine
