#include "app/toolkit_environment.h"

#include <cstdlib>
#include <string_view>

namespace app {

std::optional<std::string> ToolkitGlSetting(const std::function<const char*(const char*)>& get) {
  auto set = [&get](const char* name) {
    const char* value = get(name);
    return value && *value;
  };
  if (set("GDK_GL")) return std::nullopt;  // the user's own choice
  const char* backend = get("GDK_BACKEND");
  bool x11 = backend && *backend ? std::string_view(backend).starts_with("x11") : !set("WAYLAND_DISPLAY");
  if (!x11 || !set("DISPLAY")) return std::nullopt;
  return "disable";
}

namespace {
bool glSet = false;  // PrepareToolkitEnvironment set GDK_GL
}  // namespace

void PrepareToolkitEnvironment() {
  if (std::optional<std::string> gl = ToolkitGlSetting([](const char* name) { return std::getenv(name); }))
    glSet = setenv("GDK_GL", gl->c_str(), 1) == 0;
}

void RestoreToolkitEnvironment() {
  if (glSet) unsetenv("GDK_GL");
  glSet = false;
}

}  // namespace app
