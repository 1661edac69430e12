/*
 * VendorService starts the Python service as a ChildProcess on port 0, then polls a temporary port
 * file until the service writes the port it bound, for up to 500 tries 20 ms apart, and throws if
 * no port appears. Control is the one HTTP path to the service's control endpoints and is used to
 * fetch the recorded requests and switch scenarios. The destructor stops the process through
 * ChildProcess and removes the port and CA files.
 */
#include "support/vendor_service.h"

#include <curl/curl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "support/temp_home.h"

namespace testing_support {
namespace {

// libcurl write callback; returning the full byte count tells curl that every byte was taken.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

}  // namespace

std::string DemoScenario() { return VUMO_SOURCE_DIR "/tools/vendor-service/scenarios/demo"; }

VendorService::VendorService(const std::string& scenarioDir) {
  char name[] = "/tmp/vumo-vendor-port-XXXXXX";
  // mkstemp only reserves a unique name; the file is removed below so that a port is read only
  // after the service has written one.
  int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  portFile_ = name;
  // The CA file's name comes from the unique port-file name, so it is unique too.
  caFile_ = portFile_ + ".ca.pem";
  std::filesystem::remove(portFile_);
  process_ = std::make_unique<ChildProcess>(std::vector<std::string>{
      "python3", VUMO_SOURCE_DIR "/tools/vendor-service/vendor_service.py", "--scenario", scenarioDir,
      "--port", "0", "--port-file", portFile_, "--ca-file", caFile_, "--quiet"});
  for (int i = 0; i < 500 && port_ == 0; ++i) {
    std::ifstream in(portFile_);
    // A failed read (missing, empty or partial file) leaves port_ at 0, so the loop keeps waiting.
    if (!(in >> port_)) port_ = 0;
    if (port_ == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port_ == 0) {
    // The destructor does not run when a constructor throws, so the child is stopped here first.
    process_.reset();
    throw std::runtime_error("the vendor service did not start");
  }
}

VendorService::~VendorService() {
  process_.reset();
  std::filesystem::remove(portFile_);
  std::filesystem::remove(caFile_);
}

std::string VendorService::RpcUrl() const {
  return "http://" + HostPort() + "/zelplex/vumo/rpc/vumo.php";
}

std::string VendorService::RequestsJson() const { return Control("/_requests", ""); }

void VendorService::LoadScenario(const std::string& scenarioDir) const {
  std::string quoted;
  // Backslashes and quotes are escaped for the JSON string: a\b becomes a\\b.
  for (char c : scenarioDir) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  std::string answer = Control("/_scenario", "{\"dir\": \"" + quoted + "\"}");
  // Only the exact answer "ok\n" is accepted; any other answer, including "" when the request
  // fails, throws.
  if (answer != "ok\n") throw std::runtime_error("the vendor service refused the scenario: " + answer);
}

void VendorService::ServeUpdate(const std::string& updateJson, const std::string& parent,
                                const std::map<std::string, std::string>& files) {
  // The counter gives each call its own folder: update-scenario-1, then update-scenario-2.
  std::string folder = parent + "/update-scenario-" + std::to_string(++scenarios_);
  WriteFile(folder + "/behaviour.json", "{\"update\": " + updateJson + "}");
  for (const auto& [name, content] : files) WriteFile(folder + "/" + name, content);
  LoadScenario(folder);
}

std::string VendorService::Control(const std::string& path, const std::string& postBody) const {
  std::string body;
  CURL* curl = curl_easy_init();
  std::string url = "http://" + HostPort() + path;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // A body turns the request into a POST with a copy of the data; an empty body leaves it a GET.
  if (!postBody.empty()) curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, postBody.c_str());
  // "*" bypasses every proxy, so the proxy variables a test sets cannot redirect control calls.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // The outcome is not checked; the body collected so far is returned, "" when nothing arrived.
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return body;
}

}  // namespace testing_support
