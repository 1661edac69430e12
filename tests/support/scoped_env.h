#pragma once
// Environment variables for the length of a test, and the environment GIO's proxy resolver is
// tested in. Header-only.
#include <cstdlib>
#include <optional>
#include <string>

namespace testing_support {

// Sets (or, with nullopt, removes) a variable; the old value comes back when it goes.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (saved_)
      setenv(name_.c_str(), saved_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

// Makes GIO's default proxy resolver the one that reads the proxy environment variables (and
// runs PAC scripts named there as "pac+<address>"): libproxy's, with no desktop's settings in
// play (no desktop named, settings in memory) and no proxy variables of the caller's left. Call
// before anything in the process asks GIO for a proxy: GIO chooses its resolver once.
inline bool UseProxiesFromEnvironmentOnly() {
  setenv("GIO_USE_PROXY_RESOLVER", "libproxy", 1);
  setenv("GSETTINGS_BACKEND", "memory", 1);
  for (const char* name : {"XDG_CURRENT_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
                           "GNOME_DESKTOP_SESSION_ID", "http_proxy", "HTTP_PROXY", "https_proxy",
                           "HTTPS_PROXY", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"})
    unsetenv(name);
  return true;
}

}  // namespace testing_support
