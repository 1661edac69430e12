/*
 * Tests WMIQuery, which answers a query of the form SELECT list FROM class, with an optional WHERE
 * of equalities joined by AND, from the files of a data folder. It returns one property of the
 * first matching object as text. Class names, property names and WHERE values are matched without
 * regard to case. Bad syntax, an unknown class, no matching object, an unselected property, or an
 * empty or missing file all give the empty string.
 */
#include "platform/wmi_query.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Query is called on a const object, so both tests share one instance read from the machine
// folder.
const WMIQuery kMachine(VUMO_TEST_DATA "/machine");

TEST(WMIQuery, AnswersPropertiesOfTheFirstObject) {
  struct Case {
    const char* query;
    const char* property;
    const char* expected;
  } cases[] = {
      {"SELECT * FROM Win32_ComputerSystem", "Manufacturer", "Vesk Computer Corp."},
      {"select model from win32_computersystem", "MODEL", "Vesk Aero 15"},
      {"SELECT Manufacturer, Model FROM Win32_ComputerSystem", "Model", "Vesk Aero 15"},
      {"SELECT * FROM Win32_ComputerSystem", "TotalPhysicalMemory", "16710053888"},
      {"SELECT * FROM Win32_ComputerSystem", "NumberOfLogicalProcessors", "2"},
      {"SELECT * FROM Win32_ComputerSystem", "NumberOfProcessors", "1"},
      {"SELECT * FROM Win32_ComputerSystem", "Name", "aero"},
      {"SELECT * FROM Win32_ComputerSystemProduct", "UUID",
       "4C4C4544-0035-3010-8030-B4C04F4E4A31"},
      {"SELECT * FROM Win32_BIOS", "ReleaseDate", "20190314000000.000000+000"},
      {"SELECT * FROM Win32_BIOS", "SMBIOSBIOSVersion", "F.22"},
      {"SELECT * FROM Win32_BaseBoard", "Manufacturer", "Vesk"},
      {"SELECT * FROM Win32_OperatingSystem", "Caption", "Debian GNU/Linux 12 (bookworm)"},
      {"SELECT * FROM Win32_OperatingSystem", "Version", "6.1.0"},
      {"SELECT * FROM Win32_OperatingSystem", "FreePhysicalMemory", "8159206"},
      {"SELECT * FROM Win32_Processor", "Name", "Intel(R) Core(TM) i7-8750H CPU @ 2.20GHz"},
      {"SELECT * FROM Win32_Processor", "MaxClockSpeed", "2207"},
      {"SELECT * FROM Win32_Processor WHERE DeviceID = 'CPU0'", "NumberOfCores", "2"},
      {"SELECT * FROM Win32_ComputerSystem WHERE Manufacturer = 'vesk computer corp.' AND "
       "Model = \"Vesk Aero 15\"",
       "Model", "Vesk Aero 15"},
  };
  // Every answer is text, numbers included: TotalPhysicalMemory comes back as "16710053888".
  for (const Case& c : cases)
    EXPECT_EQ(kMachine.Query(c.query, c.property), c.expected) << c.query << " / " << c.property;
}

TEST(WMIQuery, EveryFailureIsTheEmptyText) {
  struct Case {
    const char* query;
    const char* property;
  } cases[] = {
      {"SELECT * FROM Win32_ComputerSystem WHERE Manufacturer = 'Other'", "Model"},  // no object
      {"SELECT * FROM Win32_Nothing", "Name"},                                       // no class
      {"SELECT * FROM Win32_ComputerSystem", "NoSuchProperty"},
      {"SELECT Model FROM Win32_ComputerSystem", "Manufacturer"},  // not selected
      {"SELECT Bogus FROM Win32_ComputerSystem", "Model"},         // invalid select list
      {"SELECT * FROM Win32_BaseBoard", "SerialNumber"},           // empty file: null
      {"SELECT * FROM Win32_BaseBoard", "Product"},                // missing file: null
      {"SELECT * Win32_ComputerSystem", "Model"},                  // syntax errors
      {"SELECT * FROM", "Model"},
      {"SELECT * FROM Win32_ComputerSystem WHERE Model = 'Vesk", "Model"},
      {"SELECT * FROM Win32_ComputerSystem WHERE Model 'x'", "Model"},
      {"SELECT * FROM Win32_ComputerSystem extra", "Model"},
      {"SELECT , FROM Win32_ComputerSystem", "Model"},
      {"", "Model"},
  };
  // The empty text carries no reason, so each case can only be checked for emptiness.
  for (const Case& c : cases) EXPECT_EQ(kMachine.Query(c.query, c.property), "") << c.query;
  // With five thousand leading spaces the query fails, so the answer is empty.
  EXPECT_EQ(kMachine.Query(std::string(5000, ' ') + "SELECT * FROM Win32_BIOS", "Version"), "");
  // A folder that does not exist gives the same empty answer rather than an error.
  EXPECT_EQ(WMIQuery("/nonexistent").Query("SELECT * FROM Win32_ComputerSystem", "Model"), "");
}

}  // namespace
}  // namespace platform
