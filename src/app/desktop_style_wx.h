#pragma once
// The desktop's light or dark preference, followed by the whole client: GNOME and KDE publish it
// through the settings portal ("org.freedesktop.appearance" "color-scheme"), which GTK 3 does not
// read by itself. A preference for dark sets GTK's prefer-dark setting, so the windows turn dark
// and the web view reports `prefers-color-scheme: dark` to every page.
#include <cstdint>
#include <optional>

typedef struct _GVariant GVariant;

namespace app {

// The colour scheme in a portal value, however deeply the portal wrapped it in variants:
// 0 no preference, 1 prefers dark, 2 prefers light; nothing for any other value.
std::optional<uint32_t> ColourSchemeOf(GVariant* value);

// Whether the client is in the dark style: the portal's preference once it answered, else the
// toolkit's theme (a dark theme chosen for GTK itself).
bool DarkStyle();

// Asks the portal without waiting and follows its answer and every later change. Call once the
// toolkit is up, before the first window.
void FollowDesktopColourScheme();

}  // namespace app
