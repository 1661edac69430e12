#include "app/hover_button_wx.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "app/desktop_style_wx.h"

namespace app {
namespace {

constexpr int kSize = 32;

// The outline of the gear: eight teeth around a hole, as an SVG path on the 32 x 32 grid.
std::string GearPath() {
  std::string path;
  constexpr int kSteps = 180;
  for (int i = 0; i < kSteps; ++i) {
    double a = 2 * M_PI * i / kSteps;
    double r = std::cos(a * 8) > 0.3 ? 11.5 : 9.0;
    char point[48];
    std::snprintf(point, sizeof point, "%c%.2f %.2f", i ? 'L' : 'M', 16 + r * std::cos(a), 16 + r * std::sin(a));
    path += point;
  }
  return path + "ZM20 16A4 4 0 1 0 12 16A4 4 0 1 0 20 16Z";
}

// The picture's shapes as SVG elements filled or stroked with `colour` ("#rrggbb").
std::string Shapes(const std::string& set, const std::string& colour) {
  std::string fill = " fill=\"" + colour + "\" fill-rule=\"evenodd\"";
  if (set == "NEXT") return "<path" + fill + " d=\"M10 7L10 25L25 16Z\"/>";
  if (set == "PREV") return "<path" + fill + " d=\"M22 7L22 25L7 16Z\"/>";
  if (set == "TRASH")
    return "<path" + fill +
           " d=\"M7 7H25V9.5H7ZM13 4.5H19V7H13ZM9 11H23L21.08 27H10.92Z"
           "M12.2 13.5V24.5H13.8V13.5ZM15.2 13.5V24.5H16.8V13.5ZM18.2 13.5V24.5H19.8V13.5Z\"/>";
  return "<path" + fill + " d=\"" + GearPath() + "\"/>";  // SETTINGS
}

// The picture drawn from SVG, so that it is sharp at every scale of the screen.
wxBitmapBundle Picture(const std::string& set, const std::string& colour) {
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
                    "viewBox=\"0 0 32 32\">" + Shapes(set, colour) + "</svg>";
  return wxBitmapBundle::FromSVG(svg.c_str(), wxSize(kSize, kSize));
}

// The button states' colours: the light ones as they always were, lighter ones on a dark
// background so the pictures keep their contrast.
struct Palette {
  const char *normal, *hover, *pressed, *disabled, *focus;
};
constexpr Palette kLight{"#505598", "#7075d8", "#333377", "#b8b8c4", "#6065b8"};
constexpr Palette kDark{"#a4a8ec", "#c4c7ff", "#8084d0", "#5c5d68", "#b4b8f0"};

}  // namespace

CHoverButton::CHoverButton(wxWindow* parent, wxWindowID id, const char* set, const wxString& tooltip)
    : wxBitmapButton(parent, id, Picture(set, kLight.normal), wxDefaultPosition, wxDefaultSize,
                     wxBORDER_NONE),
      set_(set) {
  ApplyPalette();
  SetToolTip(tooltip);
  // A switch between the light and the dark style while the client runs changes the pictures.
  Bind(wxEVT_SYS_COLOUR_CHANGED, [this](wxSysColourChangedEvent& event) {
    ApplyPalette();
    event.Skip();
  });
}

void CHoverButton::ApplyPalette() {
  const Palette& palette = DarkStyle() ? kDark : kLight;
  SetBitmapLabel(Picture(set_, palette.normal));
  SetBitmapCurrent(Picture(set_, palette.hover));
  SetBitmapPressed(Picture(set_, palette.pressed));
  SetBitmapDisabled(Picture(set_, palette.disabled));
  SetBitmapFocus(Picture(set_, palette.focus));
}

}  // namespace app
