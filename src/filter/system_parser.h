#pragma once
// The filter parser with the six functions that look at this machine: "reg-key-exists",
// "reg-val-exists", "reg-val-data", "ini-val-get", "wmi-query" and "file-info". All of them only
// read. Used by one thread at a time.
#include <string>

#include "filter/parser.h"

namespace filter {

class SystemParser : public Parser {
 public:
  // `machineRoot` is the folder the machine-information files are read under ("/" normally).
  explicit SystemParser(std::string machineRoot = "/");
  SystemParser(const SystemParser&) = delete;
  SystemParser& operator=(const SystemParser&) = delete;

 private:
  std::string machineRoot_;
};

}  // namespace filter
