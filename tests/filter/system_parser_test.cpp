/*
 * Checks the probes SystemParser evaluates: registry key and value lookups in two hives, INI
 * reads, WMI queries, and file-info on real files. The fixture seeds one key with values of many
 * registry types before each test. Eval returns a probe's result text, and Error returns the
 * message of the ParserError it throws. The last test attaches an EvaluationTrace through
 * SetObserver and compares the text each probe reports having read. That text differs from the
 * result: a DWORD is shown unsigned in the trace but comes back as -1.
 */
#include "filter/system_parser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "filter/evaluation_trace.h"
#include "platform/registry.h"
#include "support/temp_home.h"

namespace filter {
namespace {

using platform::RegistryRoot;
using platform::RegistryValue;
using testing_support::WriteFile;

class SystemParserTest : public ::testing::Test {
 protected:
  // home_ is declared before parser_, so the temporary home exists before the parser is built; the
  // body then writes the registry values that every test reads.
  SystemParserTest() : parser_(VUMO_TEST_DATA "/machine") {
    const char* key = "SOFTWARE\\Quorvane Technologies\\VUMO Client";
    platform::SetRegistryValue(RegistryRoot::LocalMachine, key, "InstallPath",
                               RegistryValue::String("/opt/vumo"));
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "",
                               RegistryValue::String("default"));
    // 4294967295 is 0xFFFFFFFF, which reg-val-data reads as a signed 32-bit value and returns as
    // -1.
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "Big",
                               RegistryValue::Dword(4294967295u));
    // 1 << 40 = 1099511627776 does not fit in 32 bits, so a QWORD read must keep all eight bytes.
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "Huge",
                               RegistryValue::Qword(uint64_t{1} << 40));
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "Multi",
                               RegistryValue::MultiString({"a", "b"}));
    // %HOME% is expected to expand to the temporary home's path, while a variable that is not set
    // stays exactly as written.
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "Home",
                               RegistryValue::ExpandString("%HOME%/x %NOT_SET_ANYWHERE%"));
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "Empty", RegistryValue::Binary({}));
    // Raw bytes carrying a string type. The expected result is "ab", not "a", so the data is read
    // in two-byte units and stops at the first zero unit, which drops "c".
    platform::SetRegistryValue(RegistryRoot::CurrentUser, key, "Text",
                               RegistryValue{platform::kRegString, {'a', 0, 'b', 0, 0, 0, 'c', 0}});
  }

  std::string Eval(const std::string& expression) { return parser_.Evaluate(expression); }
  // Returns the ParserError text, or "<no error>" when evaluation succeeds, so a missing throw
  // fails the comparison; any other exception type passes through.
  std::string Error(const std::string& expression) {
    try {
      parser_.Evaluate(expression);
    } catch (const ParserError& e) {
      return e.what();
    }
    return "<no error>";
  }

  testing_support::TempHome home_;
  SystemParser parser_;
};

TEST_F(SystemParserTest, RegistryProbesReadBothHives) {
  // Four backslashes in the source give two in the expression text, and the parser's string escape
  // turns those into one path separator.
  const std::string key = "\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO Client";
  struct {
    std::string expression, value;
  } cases[] = {
      {"(reg-key-exists \"HKLM\\\\SOFTWARE\")", "1"},
      {"(reg-key-exists \"HKCU\\\\NoSuchKey\")", "0"},
      {"(reg-key-exists \"HKLM\")", "1"},  // the root alone
      {"(reg-key-exists \"HKLM|software\\\\QUORVANE TECHNOLOGIES\")", "1"},  // 5th char unseen
      {"(reg-key-exists \"HKCU" + key + "\")", "1"},
      {"(reg-val-exists \"HKLM" + key + "\" \"installpath\")", "1"},
      {"(reg-val-exists \"HKLM" + key + "\" \"Missing\")", "0"},
      {"(reg-val-exists \"HKCU" + key + "\" \"\")", "1"},  // the default value
      {"(reg-val-exists \"HKCU" + key + "\" \"Empty\")", "1"},
      {"(reg-val-data \"HKLM" + key + "\" \"InstallPath\")", "/opt/vumo"},
      {"(reg-val-data \"HKCU" + key + "\" \"\")", "default"},
      {"(reg-val-data \"HKCU" + key + "\" \"Big\")", "-1"},
      {"(reg-val-data \"HKCU" + key + "\" \"Huge\")", "1099511627776"},
      {"(reg-val-data \"HKCU" + key + "\" \"Multi\")", ""},
      {"(reg-val-data \"HKCU" + key + "\" \"Empty\")", ""},
      {"(reg-val-data \"HKCU" + key + "\" \"Text\")", "ab"},  // up to the first zero
      {"(reg-val-data \"HKCU" + key + "\" \"Home\")", home_.Path() + "/x %NOT_SET_ANYWHERE%"},
      {"(reg-val-data \"HKCU\\\\Nope\" \"Home\")", ""},
  };
  // Key and value names match regardless of case (installpath), and reg-val-data on a missing key
  // or a MULTI_SZ value returns empty text rather than failing.
  for (const auto& c : cases) EXPECT_EQ(Eval(c.expression), c.value) << c.expression;
}

// A lone backslash before S is an escape the parser rejects, so registry paths inside expressions
// must double it.
TEST_F(SystemParserTest, RegistryProbeErrors) {
  struct {
    const char* expression;
    const char* message;
  } cases[] = {
      {"(reg-key-exists \"HKLM\\SOFTWARE\")", "Invalid escape \\S"},
      {"(reg-key-exists \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\")", "Unrecognized root key HKEY"},
      {"(reg-key-exists \"hklm\\\\SOFTWARE\")", "Unrecognized root key hklm"},
      {"(reg-key-exists \"HK\")", "Unrecognized root key HK"},
      {"(reg-val-data \"XY\\\\Z\" \"v\")", "Unrecognized root key XY\\Z"},
      {"(reg-key-exists \"HKLM\" \"x\")", "Exactly one parameter required for reg-key-exists"},
      {"(reg-val-exists \"HKLM\")", "Exactly two parameters required for reg-val-exists"},
      {"(reg-val-data \"HKLM\")", "Exactly two parameters required for reg-val-data"},
      {"(ini-val-get a b)", "Exactly three parameters required for ini-val-get"},
      {"(wmi-query a)", "Exactly two parameters required for wmi-query"},
      {"(file-info a)", "file-info requires exactly 2 parameters"},
  };
  // The root is taken as the first four characters: HKEY_LOCAL_MACHINE is reported as HKEY, a path
  // of four or fewer characters such as HK or XY\Z is reported whole, and only upper-case HKLM and
  // HKCU are accepted.
  for (const auto& c : cases) EXPECT_EQ(Error(c.expression), c.message) << c.expression;
}

TEST_F(SystemParserTest, IniWmiAndFileProbes) {
  std::string ini = home_.Path() + "/branding.ini";
  // The section is written [URL] and the key in lower case, but the lookups use url and FAQ, so
  // both names match without regard to case.
  WriteFile(ini, "[URL]\nfaq = \"https://faq.example\"\nlong=" + std::string(1500, 'x') + "\n");
  EXPECT_EQ(Eval("(ini-val-get \"" + ini + "\" url FAQ)"), "https://faq.example");
  // Values are cut to 1023 characters, so 1500 in gives 1023 out.
  EXPECT_EQ(Eval("(ini-val-get \"" + ini + "\" url long)"), std::string(1023, 'x'));
  EXPECT_EQ(Eval("(ini-val-get \"" + ini + "\" url none)"), "");
  // A missing file answers empty text, just as a missing key does.
  EXPECT_EQ(Eval("(ini-val-get \"/no/such.ini\" url faq)"), "");

  EXPECT_EQ(Eval("(wmi-query \"SELECT * FROM Win32_ComputerSystem\" \"Manufacturer\")"),
            "Vesk Computer Corp.");
  EXPECT_EQ(Eval("(wmi-query \"SELECT * FROM Win32_ComputerSystem\" \"Nope\")"), "");

  std::string file = home_.Path() + "/data.bin";
  WriteFile(file, std::string(1234, 'z'));
  utimbuf times{1247534060, 1247534060};  // 2009-07-14T01:14:20 UTC
  // Setting both access and modification time fixes the value that modified must print; the ASSERT
  // stops the test if the time can't be set.
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  EXPECT_EQ(Eval("(file-info \"" + file + "\" \"exists\")"), "1");
  // Property names match without regard to case (SIZE here, TYPE below).
  EXPECT_EQ(Eval("(file-info \"" + file + "\" SIZE)"), "1234");
  EXPECT_EQ(Eval("(file-info \"" + file + "\" modified)"), "2009-07-14T01:14:20");
  // Creation time can't be set here, so only the length of its fixed-width text is checked.
  EXPECT_EQ(Eval("(file-info \"" + file + "\" created)").size(), 19u);
  EXPECT_EQ(Eval("(file-info \"" + file + "\" version)"), "");
  EXPECT_EQ(Eval("(file-info \"" + home_.Path() + "\" TYPE)"), "???");
  EXPECT_EQ(Eval("(file-info \"" + file + "\" colour)"), "");
  for (std::string missing : {home_.Path() + "/none", home_.Path() + "/no/such/file"}) {
    EXPECT_EQ(Eval("(file-info \"" + missing + "\" exists)"), "0");
    EXPECT_EQ(Eval("(file-info \"" + missing + "\" size)"), "0");
    // A missing file and a missing folder still get answers: exists 0, size 0, and created printed
    // as file time zero.
    EXPECT_EQ(Eval("(file-info \"" + missing + "\" created)"), "1601-01-01T00:00:00");
  }
  // Any other failure (here a name that is too long) answers empty, whatever is asked.
  std::string tooLong = home_.Path() + "/" + std::string(300, 'n');
  EXPECT_EQ(Eval("(file-info \"" + tooLong + "\" exists)"), "");
}

// What each probe says it read, as an explanation shows it.
TEST_F(SystemParserTest, ProbesSayWhatTheyRead) {
  const std::string key = "\\\\SOFTWARE\\\\Quorvane Technologies\\\\VUMO Client";
  const std::string shownKey = "\\SOFTWARE\\Quorvane Technologies\\VUMO Client";
  std::string ini = home_.Path() + "/branding.ini";
  WriteFile(ini, "[URL]\nfaq = \"https://faq.example\"\n");
  std::string file = home_.Path() + "/data.bin";
  WriteFile(file, std::string(1234, 'z'));
  utimbuf times{1247534060, 1247534060};
  ASSERT_EQ(utime(file.c_str(), &times), 0);
  struct {
    // The read text prints the path with backslashes, so a root followed by | is shown as it was
    // matched rather than as typed.
    std::string expression, read;
  } cases[] = {
      {"(reg-val-data \"HKLM" + key + "\" InstallPath)",
       "HKLM" + shownKey + " : InstallPath = \"/opt/vumo\" (REG_SZ)"},
      {"(reg-val-exists \"HKLM" + key + "\" Missing)", "HKLM" + shownKey + " : Missing absent"},
      {"(reg-val-data \"HKCU\\\\Nope\" x)", "HKCU\\Nope : key absent"},
      {"(reg-key-exists \"HKLM|software\\\\QUORVANE TECHNOLOGIES\")",
       "HKLM\\software\\QUORVANE TECHNOLOGIES : key present"},
      {"(reg-key-exists \"HKCU\\\\Nope\")", "HKCU\\Nope : key absent"},
      {"(reg-key-exists HKLM)", "HKLM : key present"},
      {"(reg-val-data \"HKCU" + key + "\" \"\")",
       "HKCU" + shownKey + " : (default) = \"default\" (REG_SZ)"},
      {"(reg-val-data \"HKCU" + key + "\" Big)",
       "HKCU" + shownKey + " : Big = 4294967295 (REG_DWORD)"},
      {"(reg-val-data \"HKCU" + key + "\" Huge)",
       "HKCU" + shownKey + " : Huge = 1099511627776 (REG_QWORD)"},
      {"(reg-val-data \"HKCU" + key + "\" Multi)",
       "HKCU" + shownKey + " : Multi = [\"a\", \"b\"] (REG_MULTI_SZ)"},
      {"(reg-val-data \"HKCU" + key + "\" Home)",
       "HKCU" + shownKey + " : Home = \"%HOME%/x %NOT_SET_ANYWHERE%\" (REG_EXPAND_SZ)"},
      {"(reg-val-exists \"HKCU" + key + "\" Empty)",
       "HKCU" + shownKey + " : Empty = 0 bytes (REG_BINARY)"},
      {"(ini-val-get \"" + ini + "\" url FAQ)", ini + " [url] FAQ = \"https://faq.example\""},
      {"(ini-val-get \"" + ini + "\" url none)", ini + " [url] none = \"\" (absent or empty)"},
      {"(ini-val-get /no/such.ini url faq)", "/no/such.ini : file absent"},
      {"(wmi-query \"SELECT * FROM Win32_ComputerSystem\" Manufacturer)",
       "WMI Win32_ComputerSystem.Manufacturer = \"Vesk Computer Corp.\""},
      {"(wmi-query \"select Version from Win32_BIOS where Manufacturer = 'x'\" Version)",
       "WMI Win32_BIOS.Version (where Manufacturer = 'x') = \"\" (no object, property or value)"},
      {"(wmi-query nonsense Name)",
       "WMI query \"nonsense\" property Name = \"\" (no object, property or value)"},
      {"(file-info \"" + file + "\" size)",
       "file " + file + " : present, 1234 bytes, modified 2009-07-14T01:14:20"},
      {"(file-info \"" + home_.Path() + "/none\" exists)",
       "file " + home_.Path() + "/none : absent"},
      {"(file-info \"" + home_.Path() + "/no/such/file\" exists)",
       "file " + home_.Path() + "/no/such/file : absent (a folder on its path is missing)"},
  };
  // The trace is a local attached for the rest of this test; after each Evaluate it holds exactly
  // one recorded call, which is checked before its text is read.
  EvaluationTrace trace;
  parser_.SetObserver(&trace);
  for (const auto& c : cases) {
    Eval(c.expression);
    ASSERT_EQ(trace.Calls().size(), 1u) << c.expression;
    // The read text keeps the case written in the expression and shows registry values raw: a
    // DWORD unsigned, an EXPAND_SZ unexpanded, a MULTI_SZ as a list. It splits a WMI query into
    // class, property and where clause when it can, and otherwise quotes it whole.
    EXPECT_EQ(trace.Calls()[0].read, c.read) << c.expression;
  }
}

}  // namespace
}  // namespace filter
