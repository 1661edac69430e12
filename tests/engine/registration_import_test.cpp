/*
 * Tests importing registration files into the document's store through the EngineTest fixture.
 * ImportRegistration returns an ImportOutcome with a status, counts and an error text,
 * ImportRegistrationFile returns a bool, ImportPendingRegistrations scans the data folder and the
 * program's kelv folder, and OnNewDocument imports a file named at startup. Only records whose
 * MFGR matches the file's manufacturer are stored, along with messages that carry a URL. Each
 * file's identity, its fileinfo id or else its file name, goes into LoadedFiles so that a repeat
 * is refused. A file the store cannot take whole stays unrecorded and in place.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine_fixture.h"
#include "store/loaded_files.h"

namespace engine {
namespace {

using testing_support::WriteFile;

// Builds a file whose mfgrinfo section names `mfgr`, VESK unless given, followed by `body`.
std::string KelvFile(const std::string& body, const std::string& mfgr = "VESK") {
  return ">BEGINmfgrinfo\nmfgr:" + mfgr + "\n>ENDmfgrinfo\n" + body;
}

class ImportTest : public EngineTest {
 protected:
  // Files go under the temporary home's in/ folder; the path is returned for the import call.
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = home_.Path() + "/in/" + name;
    WriteFile(path, text);
    return path;
  }
};

// Only the first record is stored: the second's value " VESK" keeps its leading space, and the
// third's lower-case key is not MFGR because record keys keep their case. The second message has
// no URL and is not stored.
TEST_F(ImportTest, StoresRecordsOfItsManufacturerAndMessagesWithExpandedUrls) {
  std::string path = Write(
      "reg.kelv",
      KelvFile(">beginfileinfo\nID:reg-001\n>endfileinfo\n"
               ">beginrecord\nMFGR:VESK\nSERN:AB 12\nMODL:Aero 15\n>endrecord\n"
               ">beginrecord\nMFGR: VESK\nSERN:skipped\n>endrecord\n"
               ">beginrecord\nmfgr:VESK\n>endrecord\n"
               ">beginmessage\nid:m1\noffer:Register your Aero\nURL:http://x/?s=<<SERN>>&u=<<USID>>\n>endmessage\n"
               ">beginmessage\nid:m2\noffer:no address\n>endmessage\n"));
  // With true the file is kept after a successful import; an automatic pickup passes false and
  // deletes it, as shown further down.
  ImportOutcome outcome = Doc().ImportRegistration(path, true);
  EXPECT_EQ(outcome.status, ImportOutcome::Status::Stored);
  EXPECT_EQ(outcome.records, 1u);
  EXPECT_EQ(outcome.messages, 1u);
  ASSERT_EQ(HeldRecords("VESK").size(), 1u);
  EXPECT_EQ(store::RecordField(HeldRecords("VESK")[0], "SERN"), "AB 12");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM RegRecord", "n"), "1");
  store::Message m = store::LoadMessage(db_, "m1");
  // The placeholders are replaced by percent-encoded values: the SERN "AB 12" gives AB%2012, and
  // '-' in the <<USID>> value is encoded as %2D.
  EXPECT_EQ(m.Param("url"), "http://x/?s=AB%2012&u=u%2D1");
  // The message's offer line becomes its title, and the manufacturer comes from mfgrinfo.
  EXPECT_EQ(m.Param("title"), "Register your Aero");
  EXPECT_EQ(m.Param("mfgr"), "VESK");
  EXPECT_EQ(m.msgorder, -1);
  // With a fileinfo id present, that id, not the file name, is the recorded identity.
  EXPECT_EQ(Scalar("SELECT filename FROM LoadedFiles", "filename"), "reg-001");
  EXPECT_TRUE(std::filesystem::exists(path));  // kept

  // The same identity again: refused, file left in place.
  EXPECT_EQ(Doc().ImportRegistration(path, false).status, ImportOutcome::Status::AlreadyLoaded);
  EXPECT_TRUE(std::filesystem::exists(path));
}

// a has a stray line and e leaves a record open, so both are invalid. In b the space after the
// marker makes the name " mfgrinfo", and c names VES instead of VESK. d has a second mfgrinfo
// naming QORV.
TEST_F(ImportTest, RefusesInvalidOrForeignFilesWithoutTouchingThem) {
  struct {
    const char* name;
    std::string text;
    ImportOutcome::Status status;
  } cases[] = {
      {"a.kelv", "stray line\n" + KelvFile(""), ImportOutcome::Status::Invalid},
      {"b.kelv", ">begin mfgrinfo\nmfgr:VESK\n>end mfgrinfo\n", ImportOutcome::Status::NoManufacturer},
      {"c.kelv", KelvFile("", "VES"), ImportOutcome::Status::NoManufacturer},
      {"d.kelv", KelvFile(">beginmfgrinfo\nmfgr:QORV\n>endmfgrinfo\n"),
       ImportOutcome::Status::NoManufacturer},
      {"e.kelv", KelvFile(">beginrecord\nMFGR:VESK\n"), ImportOutcome::Status::Invalid},
  };
  for (const auto& c : cases) {
    std::string path = Write(c.name, c.text);
    EXPECT_EQ(Doc().ImportRegistration(path, false).status, c.status) << c.name;
    EXPECT_TRUE(std::filesystem::exists(path)) << c.name;
  }
  // No refused file is recorded as loaded.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM LoadedFiles", "n"), "0");
}

// Without a fileinfo id the file name is the identity, and false comes back because nothing was
// stored.
TEST_F(ImportTest, AFileWithNothingForItsManufacturerIsRecordedAndReportsFalse) {
  std::string path = Write("empty.kelv", KelvFile(""));
  EXPECT_FALSE(Doc().ImportRegistrationFile(path, false));
  EXPECT_FALSE(std::filesystem::exists(path));  // picked up automatically: deleted
  EXPECT_EQ(Scalar("SELECT filename FROM LoadedFiles", "filename"), "empty.kelv");
  // Identified by its name: another folder's file of that name counts as loaded.
  std::string other = home_.Path() + "/other/empty.kelv";
  WriteFile(other, KelvFile(">beginrecord\nMFGR:VESK\n>endrecord\n"));
  EXPECT_EQ(Doc().ImportRegistration(other, true).status, ImportOutcome::Status::AlreadyLoaded);
}

// The single quote in the id must survive storage, since the repeat below is recognised as already
// loaded.
TEST_F(ImportTest, AnIdentityWithAQuoteIsRecordedLikeAnyOther) {
  std::string path = Write("q.kelv", KelvFile(">beginfileinfo\nid:O'Brien\n>endfileinfo\n"
                                              ">beginrecord\nMFGR:VESK\n>endrecord\n"));
  EXPECT_TRUE(Doc().ImportRegistrationFile(path, true));
  EXPECT_EQ(Doc().ImportRegistration(path, true).status, ImportOutcome::Status::AlreadyLoaded);
}

// ONE.KELV is picked up despite its upper-case extension, notes.txt is left alone, and the program
// folder's file is imported but not deleted.
TEST_F(ImportTest, PendingFilesComeFromTheDataFolderThenBesideTheProgram) {
  WriteFile(environment_.appDataDirectory + "/ONE.KELV", KelvFile(">beginrecord\nMFGR:VESK\n>endrecord\n"));
  WriteFile(environment_.appDataDirectory + "/notes.txt", "not a registration file");
  WriteFile(environment_.programDirectory + "/kelv/two.kelv",
            KelvFile(">beginrecord\nMFGR:QORV\nX:1\n>endrecord\n", "QORV"));
  settings_.Set("UpdateFrequency", "7");
  Doc().ImportPendingRegistrations();
  EXPECT_FALSE(std::filesystem::exists(environment_.appDataDirectory + "/ONE.KELV"));
  EXPECT_TRUE(std::filesystem::exists(environment_.appDataDirectory + "/notes.txt"));
  EXPECT_TRUE(std::filesystem::exists(environment_.programDirectory + "/kelv/two.kelv"));
  EXPECT_EQ(registered_, std::vector<int>{0});  // 7 is not a frequency: daily
  // One VESK record from the data folder plus one QORV record from the program folder.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM RegRecord", "n"), "2");

  // Nothing new the next time: no registration, the program's file stays.
  Doc().ImportPendingRegistrations();
  EXPECT_EQ(registered_.size(), 1u);
}

// The named file is imported and deleted while the pending file stays untouched. The migrated
// record is stored too, under a new recid.
TEST_F(ImportTest, TheDocumentImportsTheNamedFileInsteadOfThePendingOnes) {
  WriteFile(environment_.appDataDirectory + "/pending.kelv", KelvFile(">beginrecord\nMFGR:VESK\n>endrecord\n"));
  startup_.importFilePath = Write("named.kelv", KelvFile(">beginrecord\nMFGR:VESK\nN:1\n>endrecord\n"));
  store::RegRecord migrated;
  migrated.recid = "77";
  migrated.fields = {{"MFGR", "VESK"}, {"SERN", "old"}};
  startup_.migratedRecords["VESK"] = {migrated};
  ASSERT_TRUE(Doc().OnNewDocument());
  EXPECT_FALSE(std::filesystem::exists(startup_.importFilePath));  // deleted after the import
  EXPECT_TRUE(std::filesystem::exists(environment_.appDataDirectory + "/pending.kelv"));
  ASSERT_EQ(HeldRecords("VESK").size(), 2u);
  EXPECT_EQ(store::RecordField(HeldRecords("VESK")[1], "SERN"), "old");
  EXPECT_NE(HeldRecords("VESK")[1].recid, "77");  // stored as a new record
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM RegRecord", "n"), "2");
}

// The user's case: a waiting file of 150 records on a full disk. Nothing of it is stored, it is
// not marked loaded and stays where it is; once there is room it is imported whole.
TEST_F(ImportTest, AFileOnAFullStoreStaysUntilItCanBeStoredWhole) {
  std::string records;
  for (int i = 0; i < 150; ++i)
    records += ">beginrecord\nMFGR:VESK\nSERN:SN-" + std::to_string(i) + "\nNOTE:" +
               std::string(200, 'n') + "\n>endrecord\n";
  std::string path = environment_.appDataDirectory + "/many.kelv";
  WriteFile(path, KelvFile(records + ">beginmessage\nid:m1\nurl:http://x/\n>endmessage\n"));
  // The tables exist and are committed before the disk is filled, so the import fails while
  // writing rows, not while creating tables.
  ASSERT_TRUE(store::EnsureLoadedFilesTable(db_) && store::EnsureRegistrationTables(db_) &&
              store::EnsureMessageTables(db_));
  ASSERT_TRUE(db_.CommitAndRelock());
  Fill(2);  // a few records fit, the rest do not
  // Empty tables after a failure show the import writes all of a file or none of it.
  auto nothingStored = [&](const char* when) {
    EXPECT_TRUE(std::filesystem::exists(path)) << when;
    for (const char* table : {"RegRecord", "RegField", "Message", "LoadedFiles"})
      EXPECT_EQ(Scalar(std::string("SELECT COUNT(*) AS n FROM ") + table, "n"), "0")
          << when << table;
    EXPECT_TRUE(HeldRecords("VESK").empty()) << when;
  };

  testing_support::TraceCapture trace;
  Doc().ImportPendingRegistrations();
  nothingStored("automatic import");
  EXPECT_TRUE(registered_.empty());
  // The automatic import reports the failure only in the trace, naming the file and the store's
  // error.
  EXPECT_TRUE(Traced(trace, "registration file " + path + ": the message store could not be "
                                                         "written: database or disk is full"));
  // The named import of the same file reports the failure in its outcome, with zero counts.
  ImportOutcome outcome = Doc().ImportRegistration(path, false);
  EXPECT_EQ(outcome.status, ImportOutcome::Status::StoreFailed);
  EXPECT_EQ(outcome.error, "database or disk is full");
  EXPECT_EQ(outcome.records + outcome.messages, 0u);
  nothingStored("named import");

  Unfill();
  // With room again the pending file is imported whole, deleted, recorded under its file name, and
  // one registration follows.
  Doc().ImportPendingRegistrations();
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM RegRecord", "n"), "150");
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS n FROM Message", "n"), "1");
  EXPECT_EQ(Scalar("SELECT filename FROM LoadedFiles", "filename"), "many.kelv");
  EXPECT_EQ(HeldRecords("VESK").size(), 150u);
  EXPECT_EQ(registered_.size(), 1u);
}

}  // namespace
}  // namespace engine
