/*
 * Registers the six machine probes on top of the core functions that the Parser constructor adds;
 * only wmi-query gets a context, a pointer to this object's machineRoot_ string.
 */
#include "filter/system_parser.h"

#include "filter/system_functions.h"

namespace filter {

SystemParser::SystemParser(std::string machineRoot) : machineRoot_(std::move(machineRoot)) {
  RegisterFunction("reg-key-exists", RegKeyExists, nullptr);
  RegisterFunction("reg-val-exists", RegValExists, nullptr);
  RegisterFunction("reg-val-data", RegValData, nullptr);
  RegisterFunction("ini-val-get", IniValGet, nullptr);
  RegisterFunction("wmi-query", WmiQuery, &machineRoot_);
  RegisterFunction("file-info", FileInfo, nullptr);
}

}  // namespace filter
