#pragma once
// One property of the first object a WQL query returns, as text. The supported WQL subset is
//   SELECT * | prop [, prop]... FROM class [WHERE prop = 'value' [AND prop = 'value']...]
// over the machine-information classes (Win32_ComputerSystem, Win32_ComputerSystemProduct,
// Win32_BIOS, Win32_BaseBoard, Win32_OperatingSystem, Win32_Processor). Keywords, class and
// property names and compared values ignore ASCII case, as WQL does. A WMIQuery holds no state
// but its root folder: safe from any thread.
#include <string>
#include <string_view>

namespace platform {

class WMIQuery {
 public:
  // `root` is the folder the machine files are read under ("/" on a real machine).
  explicit WMIQuery(std::string root = "/");
  virtual ~WMIQuery() = default;

  // The property's value as text; "" on every failure: a query that does not parse, an unknown
  // class or property, a property the query does not select, no object, or a null value.
  std::string Query(std::string_view query, std::string_view property) const;

 private:
  std::string root_;
};

}  // namespace platform
