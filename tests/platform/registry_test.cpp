/*
 * Tests the registry emulation, which keeps each root in a hive file written in registry export
 * text. RegistryHive parses and serializes that text, and the free functions load a root's hive
 * file, change it and write it back. Key and value names match without case. A parse stops at the
 * first invalid line and keeps what came before it. A write refuses to replace a file it cannot
 * read whole. Hive files follow the XDG config folders, and concurrent writers must not lose each
 * other's values.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "support/temp_home.h"

namespace platform {
namespace {

using testing_support::TempHome;
using testing_support::TraceCapture;
using testing_support::WriteFile;

// A key path below the root. The root name in a section header is not part of it.
constexpr const char* kKey = "SOFTWARE\\Quorvane Technologies\\VUMO Client";

TEST(RegistryHive, ReadsEveryValueFormOfAnExport) {
  // One export uses every line form: a key deleted later, the default value @, escaped quotes and
  // backslashes, dword and typed hex values, a hex line continued by a trailing backslash, a value
  // deleted with =-, a comment, a key deleted with [-...], and the vendor key opened again in
  // lower case.
  const char* text =
      "Windows Registry Editor Version 5.00\r\n"
      "\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Old]\r\n"
      "\"a\"=\"b\"\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Quorvane Technologies\\VUMO Client]\r\n"
      "@=\"default\"\r\n"
      "\"Gone\"=\"x\"\r\n"
      "\"InstallPath\"=\"C:\\\\Program Files\\\\VUMO \\\"x\\\"\"\r\n"
      "\"ScheduleType\"=\"D\"\r\n"
      "\"Count\"=dword:0000002a\r\n"
      "\"LastRun\"=hex(b):00,e4,0b,54,02,00,00,00\r\n"
      "\"Path\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
      "\"List\"=hex(7):61,00,00,00,62,00,63,00,00,00,00,00\r\n"
      "\"Blob\"=hex:01,02,\\\r\n"
      "  03\r\n"
      "\"Gone\"=-\r\n"
      "; a comment\r\n"
      "[-HKEY_CURRENT_USER\\SOFTWARE\\Old]\r\n"
      "[HKEY_CURRENT_USER\\software\\quorvane technologies\\vumo client]\r\n"
      "\"Late\"=\"y\"\r\n";
  // Parse returns the hive built so far together with completeness, the failing line number and
  // the error text.
  auto parsed = RegistryHive::Parse(text, RegistryRoot::CurrentUser);
  ASSERT_TRUE(parsed.complete) << parsed.errorLine << ": " << parsed.error;
  const RegistryHive& hive = parsed.hive;
  // The empty value name is the default value written as @.
  EXPECT_EQ(AsString(*hive.FindValue(kKey, "")), "default");
  // Value names match without case, and doubled backslashes and escaped quotes are undone.
  EXPECT_EQ(AsString(*hive.FindValue(kKey, "installpath")), "C:\\Program Files\\VUMO \"x\"");
  EXPECT_EQ(AsNumber(*hive.FindValue(kKey, "Count")), 42);
  // The eight hex(b) bytes read low byte first, matching the Qword serialization checked further
  // down.
  EXPECT_EQ(AsNumber(*hive.FindValue(kKey, "LastRun")), 10000000000);
  EXPECT_EQ(hive.FindValue(kKey, "Path")->type, kRegExpandString);
  EXPECT_EQ(AsString(*hive.FindValue(kKey, "Path")), "%HOME%");
  EXPECT_EQ(AsMultiString(*hive.FindValue(kKey, "List")), (std::vector<std::string>{"a", "bc"}));
  EXPECT_EQ(hive.FindValue(kKey, "Blob")->data, (std::vector<uint8_t>{1, 2, 3}));
  // Removed by the later =- line.
  EXPECT_EQ(hive.FindValue(kKey, "Gone"), nullptr);
  // Deleting a value before others, and a key before the one opened again, keeps everything
  // else found, in its order.
  EXPECT_EQ(hive.ValueNames(kKey),
            (std::vector<std::string>{"", "InstallPath", "ScheduleType", "Count", "LastRun", "Path",
                                      "List", "Blob", "Late"}));
  EXPECT_EQ(AsString(*hive.FindValue(kKey, "LATE")), "y");
  // The [-...] line removed Old. HasKey accepts a key that exists only as the parent of another,
  // in any case, but not a partial name component.
  EXPECT_FALSE(hive.HasKey("SOFTWARE\\Old"));
  EXPECT_TRUE(hive.HasKey("software\\quorvane technologies"));
  EXPECT_FALSE(hive.HasKey("SOFTWARE\\Quorvane"));
}

TEST(RegistryHive, WritesWhatItReadsBack) {
  // Round trip: values of each type, with awkward names and texts, are serialized under the local
  // machine root and parsed back, and must compare equal.
  RegistryHive hive;
  std::vector<uint8_t> blob(100);
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 7);
  hive.SetValue(kKey, "", RegistryValue::String("d"));
  // Quotes, backslashes and non-ASCII characters in names and strings must be escaped so that they
  // read back unchanged.
  hive.SetValue(kKey, "Quote \"and\" \\", RegistryValue::String("Zürich \"x\" \\ ✓"));
  hive.SetValue(kKey, "Lines", RegistryValue::String("two\nlines"));
  // Raw string data given directly, not through RegistryValue::String, must still read back with
  // the same bytes.
  hive.SetValue(kKey, "NoTerminator", RegistryValue{kRegString, {'a', 0}});
  hive.SetValue(kKey, "Dword", RegistryValue::Dword(0xFFFFFFFF));
  hive.SetValue(kKey, "Qword", RegistryValue::Qword(0x123456789ABCDEF0));
  hive.SetValue(kKey, "Multi", RegistryValue::MultiString({"a", "ü"}));
  hive.SetValue(kKey, "Expand", RegistryValue::ExpandString("%HOME%\\x"));
  hive.SetValue(kKey, "Blob", RegistryValue::Binary(blob));
  // A type number with no dedicated constructor must keep both its type and its data.
  hive.SetValue(kKey, "Odd", RegistryValue{0x5, {1, 2, 3, 4}});
  // An empty binary value in a second key must survive too.
  hive.SetValue("SOFTWARE\\Other", "v", RegistryValue::Binary({}));
  std::string text = hive.Serialize(RegistryRoot::LocalMachine);
  // Output uses LF endings even though parsing accepts CRLF, and values appear in the order they
  // were set.
  EXPECT_TRUE(text.starts_with("Windows Registry Editor Version 5.00\n\n"
                               "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quorvane Technologies\\VUMO Client]\n"
                               "@=\"d\"\n"));
  EXPECT_NE(text.find("\"Dword\"=dword:ffffffff\n"), std::string::npos);
  // The Qword is written low byte first.
  EXPECT_NE(text.find("\"Qword\"=hex(b):f0,de,bc,9a,78,56,34,12\n"), std::string::npos);
  // The 100-byte blob forces continued hex lines, and no output line may exceed 80 characters.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::istringstream in(text);
         for (std::string l; std::getline(in, l);) lines.push_back(l);
         return lines;
       }())
    EXPECT_LE(line.size(), 80u) << line;

  auto parsed = RegistryHive::Parse(text, RegistryRoot::LocalMachine);
  ASSERT_TRUE(parsed.complete) << parsed.errorLine << ": " << parsed.error;
  for (const std::string& name : hive.ValueNames(kKey))
    EXPECT_EQ(*parsed.hive.FindValue(kKey, name), *hive.FindValue(kKey, name)) << name;
  EXPECT_TRUE(parsed.hive.FindValue("SOFTWARE\\Other", "v"));
}

TEST(RegistryHive, StopsAtTheFirstInvalidLineKeepingWhatCameBefore) {
  struct {
    const char* text;
    int line;
  } cases[] = {
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=wrong\n\"z\"=\"3\"\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n[HKEY_LOCAL_MACHINE\\B]\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=\"unterminated\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=dword:123456789\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=hex:0g\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n\"y\"=hex(zz):00\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n[HKEY_CURRENT_USER\\B\n", 3},
      {"[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\nplain text\n", 3},
  };
  for (const auto& c : cases) {
    auto parsed = RegistryHive::Parse(c.text, RegistryRoot::CurrentUser);
    EXPECT_FALSE(parsed.complete) << c.text;
    EXPECT_EQ(parsed.errorLine, c.line) << c.text;
    // Whatever came before the invalid line is still in the hive.
    EXPECT_TRUE(parsed.hive.FindValue("A", "x")) << c.text;
  }
  // A value before any key header is an error, while empty text is a complete, empty hive.
  auto beforeKey = RegistryHive::Parse("\"x\"=\"1\"\n", RegistryRoot::CurrentUser);
  EXPECT_FALSE(beforeKey.complete);
  EXPECT_TRUE(RegistryHive::Parse("", RegistryRoot::CurrentUser).complete);
}

TEST(Registry, HiveFilesFollowTheXdgFolders) {
  TempHome home;
  // With no XDG variables set, HKCU lies under .config in the home folder and HKLM under etc/xdg
  // below the same folder.
  EXPECT_EQ(HivePath(RegistryRoot::CurrentUser),
            home.Path() + "/.config/Quorvane Technologies/registry/HKCU.reg");
  EXPECT_EQ(HivePath(RegistryRoot::LocalMachine),
            home.Path() + "/etc/xdg/Quorvane Technologies/registry/HKLM.reg");
  // Only the first entry of XDG_CONFIG_DIRS is used.
  setenv("XDG_CONFIG_DIRS", "/first:/second", 1);
  EXPECT_EQ(HivePath(RegistryRoot::LocalMachine), "/first/Quorvane Technologies/registry/HKLM.reg");
  // XDG_CONFIG_HOME moves only the HKCU file.
  setenv("XDG_CONFIG_HOME", (home.Path() + "/cfg").c_str(), 1);
  EXPECT_EQ(HivePath(RegistryRoot::CurrentUser),
            home.Path() + "/cfg/Quorvane Technologies/registry/HKCU.reg");
}

TEST(Registry, SetQueryAndDeleteThroughTheFile) {
  TempHome home;
  // With no file the hive is empty, yet SOFTWARE is still reported as existing.
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));  // no file: empty hive
  EXPECT_TRUE(RegistryKeyExists(RegistryRoot::CurrentUser, "SOFTWARE"));
  ASSERT_TRUE(SetRegistryValue(RegistryRoot::CurrentUser, kKey, "LastRun",
                               RegistryValue::Qword(1700000000)));
  // A name differing only in case replaces the stored value rather than adding a second one.
  ASSERT_TRUE(SetRegistryValue(RegistryRoot::CurrentUser, kKey, "lastrun",
                               RegistryValue::Qword(1800000000)));
  auto value = QueryRegistryValue(RegistryRoot::CurrentUser, kKey, "LASTRUN");
  ASSERT_TRUE(value);
  EXPECT_EQ(AsNumber(*value), 1800000000);
  EXPECT_EQ(LoadHive(RegistryRoot::CurrentUser).ValueNames(kKey),
            std::vector<std::string>{"LastRun"});  // the first spelling is kept
  EXPECT_TRUE(DeleteRegistryValue(RegistryRoot::CurrentUser, kKey, "LastRun"));
  EXPECT_FALSE(QueryRegistryValue(RegistryRoot::CurrentUser, kKey, "LastRun"));
  // Deleting a parent key removes every key below it.
  EXPECT_TRUE(DeleteRegistryKey(RegistryRoot::CurrentUser, "SOFTWARE\\Quorvane Technologies"));
  EXPECT_FALSE(RegistryKeyExists(RegistryRoot::CurrentUser, kKey));
  // The local machine root has its own file, so nothing written to HKCU shows there.
  EXPECT_FALSE(QueryRegistryValue(RegistryRoot::LocalMachine, kKey, "InstallPath"));
}

TEST(Registry, ADamagedHiveIsReadAsFarAsValid) {
  TempHome home;
  WriteFile(HivePath(RegistryRoot::CurrentUser),
            "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"kept\"=\"1\"\n"
            "\"broken\"=???\n\"later\"=\"2\"\n");
  TraceCapture trace;
  EXPECT_TRUE(QueryRegistryValue(RegistryRoot::CurrentUser, "A", "kept"));
  EXPECT_FALSE(QueryRegistryValue(RegistryRoot::CurrentUser, "A", "later"));
  EXPECT_FALSE(trace.Lines().empty());
}

// What stands at `path`: a link's target, a folder's file "kept", or a file's mode and bytes
// (read with its mode lifted for a moment, as a file of mode 000 is the point of one case).
std::string Snapshot(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return "nothing";
  // read_symlink reports the link's own target without following it, so even a link to itself
  // gives a stable text.
  if (S_ISLNK(info.st_mode)) return "link to " + std::filesystem::read_symlink(path).string();
  if (S_ISDIR(info.st_mode)) return "folder holding " + testing_support::ReadFile(path + "/kept");
  // Permissions are lifted to 0600 only to read a file of mode 000, then the original bits are put
  // back.
  chmod(path.c_str(), 0600);
  std::string bytes = testing_support::ReadFile(path);
  chmod(path.c_str(), info.st_mode & 07777);
  return "mode " + std::to_string(info.st_mode & 07777) + ": " + bytes;
}

// A write must never replace a hive it cannot read whole: that would lose every other value. It
// fails, says why (with the system's error text where there is one) and leaves the file as it
// was. Only a missing file is an empty hive that the write creates.
TEST(Registry, AWriteNeverReplacesAHiveItCannotReadWhole) {
  const std::string valid =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n\"kept\"=\"1\"\n";
  struct {
    const char* name;
    std::function<void(const std::string& path)> make;
    std::string reason;  // part of the reason the write gives; "" when the write succeeds
  } cases[] = {
      {"unreadable", [&](const std::string& p) { WriteFile(p, valid); chmod(p.c_str(), 0); },
       std::strerror(EACCES)},
      // A read error that stops root too: the file is a link to itself.
      {"link loop", [](const std::string& p) { symlink(p.c_str(), p.c_str()); },
       std::strerror(ELOOP)},
      {"folder", [&](const std::string& p) { WriteFile(p + "/kept", valid); },
       std::strerror(EISDIR)},
      {"damaged", [&](const std::string& p) { WriteFile(p, valid + "\"x\"=???\n\"y\"=\"2\"\n"); },
       "line 5: unknown value data"},
      {"oversized", [&](const std::string& p) { WriteFile(p, valid + std::string(16 << 20, ';')); },
       "is larger than 16777216 bytes"},
      {"missing", [](const std::string&) {}, ""},
  };
  for (const auto& c : cases) {
    if (c.reason == std::strerror(EACCES) && geteuid() == 0) continue;  // root reads it anyway
    // A fresh home for each case, so every hive file starts absent before make runs.
    TempHome home;
    std::string path = HivePath(RegistryRoot::CurrentUser);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    c.make(path);
    // The error starts as a non-empty text so the test can see that a successful write clears it.
    std::string before = Snapshot(path), error = "stale";
    bool written =
        SetRegistryValue(RegistryRoot::CurrentUser, "A", "new", RegistryValue::Dword(1), &error);
    EXPECT_EQ(written, c.reason.empty()) << c.name;
    // On success the empty reason matches any text. On failure the reason and the hive path must
    // both appear, and the file must be unchanged.
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    if (written) {
      EXPECT_EQ(error, "") << c.name;
      EXPECT_TRUE(QueryRegistryValue(RegistryRoot::CurrentUser, "A", "new")) << c.name;
    } else {
      EXPECT_NE(error.find(path), std::string::npos) << c.name << ": " << error;
      EXPECT_EQ(Snapshot(path), before) << c.name;
    }
  }
}

// Two processes add values to one hive at the same time; none may be lost.
TEST(Registry, ConcurrentWritersKeepEachOthersValues) {
  TempHome home;
  // Four forked writers add 25 distinct names each. The final hive must hold all 100.
  constexpr int kWriters = 4, kValues = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      bool ok = true;
      for (int i = 0; i < kValues; ++i)
        ok = SetRegistryValue(RegistryRoot::CurrentUser, kKey,
                              "w" + std::to_string(w) + "v" + std::to_string(i),
                              RegistryValue::Dword(static_cast<uint32_t>(i))) && ok;
      // _exit ends the child without running atexit handlers or static destructors, which belong
      // to the parent. The exit code reports whether every one of its writes succeeded.
      _exit(ok ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryHive hive = LoadHive(RegistryRoot::CurrentUser);
  EXPECT_EQ(hive.ValueNames(kKey).size(), size_t{kWriters * kValues});
  // No temporary file with .tmp. in its name may be left in the registry folder.
  for (const auto& entry : std::filesystem::directory_iterator(home.Path() + "/.config/Quorvane Technologies/registry"))
    EXPECT_EQ(entry.path().string().find(".tmp."), std::string::npos) << entry.path();
}

}  // namespace
}  // namespace platform
