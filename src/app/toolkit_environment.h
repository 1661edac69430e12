#pragma once
// The environment the window toolkit starts in. On X11 GTK opens OpenGL when it opens the
// display (to list the visuals GL could draw on), which loads the Mesa driver and with it LLVM:
// about 30 MB and a third of a second before the first window, in a program that draws plain
// widgets and whose web view composites without GTK's GL. So GTK's GL is switched off there,
// unless the user chose a GDK_GL setting of their own. Toolkit-free; before the toolkit starts.
#include <functional>
#include <optional>
#include <string>

namespace app {

// The GDK_GL value to set for an environment read through `get` (null for an unset variable),
// or none to leave it as it is: only on X11 (a Wayland session's web view draws through GTK's GL).
std::optional<std::string> ToolkitGlSetting(const std::function<const char*(const char*)>& get);

// Sets what ToolkitGlSetting asks for in this process's environment, for GTK to read as it opens
// the display.
void PrepareToolkitEnvironment();
// Once GTK has opened the display: takes back what PrepareToolkitEnvironment set, so that the
// programs the client starts (the browser, the installer, the client again) get the user's own.
void RestoreToolkitEnvironment();

}  // namespace app
