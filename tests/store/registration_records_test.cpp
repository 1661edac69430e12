/*
 * Checks registration records: RegRecordFromFields builds a record from its fields and an added
 * time, SaveRegRecord writes it and gives it a numeric recid, and LoadAllRecords and LoadRegRecord
 * read records back. Before each store test the fixture creates the registration tables.
 * ExpandPlaceholders fills <<NAME>> markers with a record's percent-encoded field values, and its
 * test needs no database.
 */
#include "store/registration_records.h"

#include <gtest/gtest.h>

#include "store_fixture.h"

namespace store {
namespace {

// The added time defaults to 1000, so tests that don't check it still supply one.
RegRecord Record(std::map<std::string, std::string> fields, int64_t added = 1000) {
  return RegRecordFromFields(fields, added);
}

class RegistrationStoreTest : public StoreTest {
 protected:
  void SetUp() override { ASSERT_TRUE(EnsureRegistrationTables(db())); }
};

// recids are handed out as 1, 2, 3 in save order. Only the upper-case MFGR field sets the mfgr
// column, so a record without it groups under the empty name. RecordsFor on an unknown
// manufacturer returns an empty list and also inserts that key into the map.
TEST_F(RegistrationStoreTest, RecordsGetIdsAndRoundTripByManufacturer) {
  RegRecord a = Record({{"MFGR", "VESK"}, {"SERN", "O'Brien — 12"}}, 4102444800);
  RegRecord b = Record({{"MFGR", "VESK"}, {"MODL", "Z/1"}});
  RegRecord c = Record({{"mfgr", "QORV"}});  // lower case: not the manufacturer
  EXPECT_TRUE(SaveRegRecord(db(), a));
  EXPECT_TRUE(SaveRegRecord(db(), b));
  EXPECT_TRUE(SaveRegRecord(db(), c));
  EXPECT_EQ(a.recid, "1");
  EXPECT_EQ(b.recid, "2");
  EXPECT_EQ(Scalar("SELECT mfgr FROM RegRecord WHERE recid=3", "mfgr"), "");
  Reopen();

  RecordsByManufacturer all;
  LoadAllRecords(db(), all);
  ASSERT_EQ(all["VESK"].size(), 2u);
  EXPECT_EQ(all["VESK"][0].fields, a.fields);
  EXPECT_EQ(all["VESK"][0].added, 4102444800);  // past 2038, read back whole
  EXPECT_EQ(all[""].size(), 1u);
  EXPECT_TRUE(RecordsFor(all, "ACME").empty());
  EXPECT_TRUE(all.contains("ACME"));
}

// Saving the same recid again replaces its field rows, so the erased field is gone; an unknown
// recid loads with no fields.
TEST_F(RegistrationStoreTest, SavingAgainReplacesTheFields) {
  RegRecord record = Record({{"MFGR", "VESK"}, {"SERN", "1"}, {"OLD", "x"}});
  EXPECT_TRUE(SaveRegRecord(db(), record));
  record.fields.erase("OLD");
  EXPECT_TRUE(SaveRegRecord(db(), record));
  RegRecord loaded = LoadRegRecord(db(), record.recid);
  EXPECT_EQ(loaded.fields, record.fields);
  EXPECT_EQ(RecordField(loaded, "OLD"), "");
  EXPECT_EQ(LoadRegRecord(db(), "42").fields.size(), 0u);
}

// A NULL value in RegField still makes the field present, with empty text.
TEST_F(RegistrationStoreTest, ANullFieldValueReadsAsEmpty) {
  db().Query("INSERT INTO RegRecord (recid,mfgr,added) VALUES (5,'VESK',1)");
  db().Query("INSERT INTO RegField (recid,field,value) VALUES (5,'SERN',NULL)");
  RegRecord loaded = LoadRegRecord(db(), "5");
  ASSERT_TRUE(loaded.fields.contains("SERN"));
  EXPECT_EQ(loaded.fields["SERN"], "");
}

// A placeholder is exactly four characters between << and >>, counted as characters, not bytes. An
// unknown name expands to nothing, and values are percent-encoded: characters up to U+00FF as one
// byte, higher ones as their UTF-8 bytes.
TEST(ExpandPlaceholders, ReplacesFourCharacterNamesWithEncodedValues) {
  RegRecord record = Record({{"SERN", "AB 12"}, {"MODL", "Z/1"}, {"NAME", "José"},
                             {"EURO", "5€"}, {"ÄÖÜß", "umlaut"}, {"LOOP", "<<LOOP>>"}});
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"?s=<<SERN>>&m=<<MODL>>", "?s=AB%2012&m=Z%2F1"},
      {"<<SERN>>/<<SERN>>", "AB%2012/AB%2012"},
      {"a<<MISS>>b", "ab"},
      {"<<AB>> <<ABCDE>> <<SERN", "<<AB>> <<ABCDE>> <<SERN"},
      {"x>>y<<SERN>>", "x>>yAB%2012"},
      {"<<x<<SERN>>", "<<x<<SERN>>"},  // the scan skips to the first ">>"
      {"<<x<<SERN>> <<SERN>>", "<<xAB%2012 AB%2012"},  // a skipped copy goes in the same step
      {"n=<<NAME>>", "n=Jos%E9"},          // up to U+00FF: one escaped byte
      {"e=<<EURO>>", "e=5%E2%82%AC"},      // above: its UTF-8 bytes
      {"<<ÄÖÜß>>", "umlaut"},              // four characters, eight bytes
      {"<<LOOP>>!", "%3C%3CLOOP%3E%3E!"},  // a value is never expanded again
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPlaceholders(c.text, record), c.expected) << c.text;
}

}  // namespace
}  // namespace store
