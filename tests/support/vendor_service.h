#pragma once
// Runs the stand-in vendor service (tools/vendor-service) on a free loopback port for one test,
// with a scenario folder, and reads back the requests it got.
#include <map>
#include <memory>
#include <string>

#include "support/run_program.h"

namespace testing_support {

class VendorService {
 public:
  explicit VendorService(const std::string& scenarioDir);
  ~VendorService();
  VendorService(const VendorService&) = delete;
  VendorService& operator=(const VendorService&) = delete;

  int Port() const { return port_; }
  // "127.0.0.1:<port>", the host part of the endpoint URLs.
  std::string HostPort() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string RpcUrl() const;
  // The JSON array of the requests received so far.
  std::string RequestsJson() const;
  // Serves another scenario folder from now on.
  void LoadScenario(const std::string& scenarioDir) const;
  // Serves a scenario whose update page answers as `updateJson` (an update entry), written with
  // `files` into a new folder below `parent`.
  void ServeUpdate(const std::string& updateJson, const std::string& parent,
                   const std::map<std::string, std::string>& files = {});
  // The PEM file of the service's test certificate authority, which signs its updates.
  const std::string& CaFile() const { return caFile_; }

 private:
  std::unique_ptr<ChildProcess> process_;
  int port_ = 0;
  std::string portFile_;
  std::string caFile_;
  int scenarios_ = 0;

  std::string Control(const std::string& path, const std::string& postBody) const;
};

// The demo scenario of the service.
std::string DemoScenario();

}  // namespace testing_support
