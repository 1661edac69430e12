#pragma once
// The machine probes of the filter language, as parser functions.
#include "filter/parser.h"

namespace filter {

std::string RegKeyExists(const Arguments& args, void* context);
std::string RegValExists(const Arguments& args, void* context);
std::string RegValData(const Arguments& args, void* context);
std::string IniValGet(const Arguments& args, void* context);
// `context` points at the machine-information root folder (a std::string).
std::string WmiQuery(const Arguments& args, void* context);
std::string FileInfo(const Arguments& args, void* context);

}  // namespace filter
