#pragma once
// The machine probes of the filter language, as parser functions. Each says what it read when
// `read` is given (see ProbeFunction): the key and value, the INI file, section and key, the WMI
// class and property, the file, with what was found or "absent".
#include "filter/parser.h"

namespace filter {

std::string RegKeyExists(const Arguments& args, void* context, std::string* read);
std::string RegValExists(const Arguments& args, void* context, std::string* read);
std::string RegValData(const Arguments& args, void* context, std::string* read);
std::string IniValGet(const Arguments& args, void* context, std::string* read);
// `context` points at the machine-information root folder (a std::string).
std::string WmiQuery(const Arguments& args, void* context, std::string* read);
std::string FileInfo(const Arguments& args, void* context, std::string* read);

}  // namespace filter
