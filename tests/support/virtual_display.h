#pragma once
// A virtual X display (Xvfb) of its own for a test, on a display number no other server uses.
#include <memory>
#include <string>

#include "support/run_program.h"

namespace testing_support {

class VirtualDisplay {
 public:
  // Starts Xvfb with one screen of `size` ("1024x768"); Name() is "" when it cannot run here.
  explicit VirtualDisplay(const std::string& size = "1024x768");
  // ":NN".
  const std::string& Name() const { return name_; }

 private:
  std::string name_;
  std::unique_ptr<ChildProcess> server_;
};

}  // namespace testing_support
