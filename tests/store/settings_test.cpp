/*
 * Checks Settings, a map whose keys ignore case and are kept lower case, and whose Get falls back
 * to built-in defaults for keys that are not set; saving to and loading from the Setting table use
 * the StoreTest database. LoadSettings also fills in two values: an installation id that is
 * generated once and then kept, and the computer maker, read through the given WMIQuery, which
 * points at test data. Named Setting values map to fixed key strings. When the database cannot
 * open, settings still load and save in memory.
 */
#include "store/settings.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/text.h"
#include "store_fixture.h"
#include "support/temp_home.h"

namespace store {
namespace {

// Machine data from the test tree; a path with no data behind it gives an empty maker, as later
// tests rely on.
const platform::WMIQuery kMachine(VUMO_TEST_DATA "/machine");

// Each listed key returns its default and an unknown key returns empty text; Set stores under the
// lower-case key, and Remove in any case brings the default back.
TEST(Settings, KeysIgnoreCaseAndFallBackToDefaults) {
  Settings settings;
  struct Case {
    const char* key;
    const char* value;
  } defaults[] = {{"UserOptIn", "0"},           {"PlayNewMessageSound", "1"},
                  {"UpdateFrequency", "0"},     {"MessageRemindInterval", "2"},
                  {"AutoOpenWindow", "1"},      {"AutomaticUpdates", "1"},
                  {"ShowVersionWarning", ""},   {"USID", ""},
                  {"SavedMessageId", ""},       {"NeverHeardOf", ""}};
  for (const Case& c : defaults) EXPECT_EQ(settings.Get(c.key), c.value) << c.key;
  EXPECT_TRUE(settings.Entries().empty());  // defaults are not copied in

  settings.Set("UpdateFrequency", "2");
  EXPECT_EQ(settings.Get("updatefrequency"), "2");
  EXPECT_EQ(settings.Entries().count("updatefrequency"), 1u);
  settings.Set("SavedMessageId", "m1");
  settings.Remove("SAVEDMESSAGEID");
  EXPECT_EQ(settings.Get("SavedMessageId"), "");
  settings.Set("UserOptIn", "1");
  settings.Remove("useroptin");
  EXPECT_EQ(settings.Get("UserOptIn"), "0");
}

// The program's named settings are the same entries as their keys in any case.
TEST(Settings, NamedSettingsReadAndWriteTheirKeys) {
  Settings settings;
  struct {
    Setting name;
    const char* key;
  } names[] = {{Setting::kUserId, "USID"},
               {Setting::kComputerMaker, "ComputerMfgr"},
               {Setting::kOriginalManufacturer, "OriginalManufacturer"},
               {Setting::kVeskAssistMigration, "VeskAssistMigration"}};
  // A lower-case key written by Set must be what Get reads through the name, so both reach the
  // same entry.
  for (const auto& n : names) {
    EXPECT_STREQ(SettingKey(n.name), n.key);
    settings.Set(platform::ToLowerAscii(n.key), n.key);
    EXPECT_EQ(settings.Get(n.name), n.key);
  }
  settings.Set(Setting::kAutoOpenWindow, "0");
  EXPECT_EQ(settings.Entries().at("autoopenwindow"), "0");
  // IsOn reads "0" as off; with no entry, the default of 1 makes it on.
  EXPECT_FALSE(settings.IsOn(Setting::kAutoOpenWindow));
  settings.Remove(Setting::kAutoOpenWindow);
  EXPECT_TRUE(settings.IsOn(Setting::kAutoOpenWindow));  // its default again
}

class SettingsStoreTest : public StoreTest {};

// Only entries that were set are stored, under lower-case keys. A row inserted with a mixed-case
// key still loads under its lower-case name, and quotes and non-ASCII text come back unchanged.
TEST_F(SettingsStoreTest, SavesLowerCaseKeysAndReadsMixedCaseRowsBack) {
  Settings settings;
  settings.Set("UpdateFrequency", "2");
  settings.Set("OriginalManufacturer", "O'Brien's \"Vesk\" — Zürich");
  EXPECT_TRUE(SaveSettings(settings, db()));
  EXPECT_EQ(Scalar("SELECT setting FROM Setting WHERE value='2'", "setting"), "updatefrequency");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Setting", "n"), "2");  // no defaults written

  db().Query("INSERT INTO Setting (setting,value) VALUES ('AutoOpenWindow','0')");
  Reopen();
  Settings loaded;
  LoadSettings(db(), loaded, kMachine);
  EXPECT_EQ(loaded.Get("AutoOpenWindow"), "0");
  EXPECT_EQ(loaded.Entries().count("autoopenwindow"), 1u);
  EXPECT_EQ(loaded.Get("OriginalManufacturer"), "O'Brien's \"Vesk\" — Zürich");
}

// SaveSettings replaces the table's contents, so a removed entry does not return at the next load.
TEST_F(SettingsStoreTest, SavingRewritesTheWholeTable) {
  Settings settings;
  settings.Set("SavedMessageId", "m1");
  settings.Set("UserOptIn", "1");
  EXPECT_TRUE(SaveSettings(settings, db()));
  settings.Remove("SavedMessageId");
  EXPECT_TRUE(SaveSettings(settings, db()));
  Settings loaded;
  LoadSettings(db(), loaded, kMachine);
  EXPECT_FALSE(loaded.Entries().contains("savedmessageid"));
  EXPECT_EQ(loaded.Get("UserOptIn"), "1");
}

// WriteCount shows that saving unchanged settings a second time writes nothing. Once the row is
// changed outside the Settings object, the next save writes the value again, so the comparison is
// with what the table holds.
TEST_F(SettingsStoreTest, SavingWhatIsStoredWritesNothing) {
  Settings settings;
  settings.Set("UserOptIn", "1");
  ASSERT_TRUE(SaveSettings(settings, db()));
  uint64_t writes = db().WriteCount("Setting");
  ASSERT_TRUE(SaveSettings(settings, db()));
  EXPECT_EQ(db().WriteCount("Setting"), writes);
  db().Query("UPDATE Setting SET value='0'");  // the table no longer holds what is saved
  ASSERT_TRUE(SaveSettings(settings, db()));
  EXPECT_EQ(Scalar("SELECT value FROM Setting WHERE setting='useroptin'", "value"), "1");
}

// The first load generates a lower-case hex id in 8-4-4-4-12 form and reads the maker. After
// saving and reopening, a load whose machine query finds nothing keeps both stored values.
TEST_F(SettingsStoreTest, CompletesTheInstallationIdOnceAndTheManufacturer) {
  Settings first;
  LoadSettings(db(), first, kMachine);
  std::string usid = first.Get("USID");
  EXPECT_TRUE(std::regex_match(usid, std::regex("^[0-9a-f]{8}(-[0-9a-f]{4}){3}-[0-9a-f]{12}$")));
  EXPECT_EQ(first.Get("ComputerMfgr"), "Vesk Computer Corp.");  // trimmed
  EXPECT_TRUE(SaveSettings(first, db()));
  Reopen();

  Settings second;
  LoadSettings(db(), second, platform::WMIQuery("/nonexistent"));
  EXPECT_EQ(second.Get("USID"), usid);
  EXPECT_EQ(second.Get("ComputerMfgr"), "Vesk Computer Corp.");  // stored value kept
}

// An empty stored maker is not final: the next load that has machine data fills it in.
TEST_F(SettingsStoreTest, AnEmptyManufacturerIsAskedAgainAtTheNextLoad) {
  Settings first;
  LoadSettings(db(), first, platform::WMIQuery("/nonexistent"));
  EXPECT_EQ(first.Get("ComputerMfgr"), "");
  EXPECT_TRUE(SaveSettings(first, db()));
  Settings second;
  LoadSettings(db(), second, kMachine);
  EXPECT_EQ(second.Get("ComputerMfgr"), "Vesk Computer Corp.");
}

// XDG_DATA_HOME points below a regular file, so the database cannot be created and stays closed.
// Loading still yields a 36-character id and the maker, defaults still answer, and saving returns
// true.
TEST(SettingsWithoutStore, StillDescribeTheProgramInMemory) {
  testing_support::TempHome home;
  testing_support::WriteFile(home.Path() + "/file", "x");
  setenv("XDG_DATA_HOME", (home.Path() + "/file/below").c_str(), 1);
  Database db("murmex.dat", true);
  ASSERT_FALSE(db.IsOpen());
  Settings settings;
  LoadSettings(db, settings, kMachine);
  EXPECT_EQ(settings.Get("USID").size(), 36u);
  EXPECT_EQ(settings.Get("ComputerMfgr"), "Vesk Computer Corp.");
  EXPECT_EQ(settings.Get("UserOptIn"), "0");
  EXPECT_TRUE(SaveSettings(settings, db));  // writes nothing, fails nothing
}

}  // namespace
}  // namespace store

namespace store {
namespace {

// OptedIn is true only for the exact text 1. CheckFrequency returns stored numbers such as 1 and 3
// and gives 0 for 4, negatives and non-numbers.
TEST(Settings, OptInAndCheckFrequencyAreReadFromTheirKeys) {
  Settings settings;
  EXPECT_FALSE(settings.OptedIn());
  settings.Set("UserOptIn", "1");
  EXPECT_TRUE(settings.OptedIn());
  settings.Set("UserOptIn", "yes");
  EXPECT_FALSE(settings.OptedIn());
  for (auto [stored, frequency] : {std::pair{"1", 1}, {"3", 3}, {"0", 0}, {"4", 0}, {"-1", 0}, {"x", 0}}) {
    settings.Set("UpdateFrequency", stored);
    EXPECT_EQ(settings.CheckFrequency(), frequency) << stored;
  }
}

}  // namespace
}  // namespace store
