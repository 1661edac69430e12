#include "app/hover_button_wx.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

namespace app {
namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;  // per axis, for smooth edges

// Coverage of a shape given as an inside test over the unit square of a 32 x 32 picture.
using Shape = std::function<bool(double x, double y)>;

bool InTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
  auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
    return (px - rx) * (qy - ry) - (qx - rx) * (py - ry);
  };
  double d1 = side(x, y, ax, ay, bx, by), d2 = side(x, y, bx, by, cx, cy), d3 = side(x, y, cx, cy, ax, ay);
  bool negative = d1 < 0 || d2 < 0 || d3 < 0, positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(negative && positive);
}

Shape ShapeOf(const std::string& set) {
  if (set == "NEXT") return [](double x, double y) { return InTriangle(x, y, 10, 7, 10, 25, 25, 16); };
  if (set == "PREV") return [](double x, double y) { return InTriangle(x, y, 22, 7, 22, 25, 7, 16); };
  if (set == "TRASH")
    return [](double x, double y) {
      bool lid = y >= 7 && y <= 9.5 && x >= 7 && x <= 25;
      bool handle = y >= 4.5 && y <= 7 && x >= 13 && x <= 19;
      bool bin = y >= 11 && y <= 27 && x >= 9 + (y - 11) * 0.12 && x <= 23 - (y - 11) * 0.12;
      bool slot = y >= 13.5 && y <= 24.5 && (std::fabs(x - 13) < 0.8 || std::fabs(x - 16) < 0.8 || std::fabs(x - 19) < 0.8);
      return lid || handle || (bin && !slot);
    };
  if (set == "TRAY")
    return [](double x, double y) {  // an envelope
      bool frame = x >= 4 && x <= 28 && y >= 8 && y <= 24;
      bool inner = x >= 6 && x <= 26 && y >= 10 && y <= 22;
      bool flap = std::fabs(y - 10 - (x < 16 ? (x - 6) * 0.6 : (26 - x) * 0.6)) < 1.2 && inner;
      return (frame && !inner) || flap;
    };
  // SETTINGS: a gear.
  return [](double x, double y) {
    double dx = x - 16, dy = y - 16, r = std::hypot(dx, dy), a = std::atan2(dy, dx);
    double teeth = std::cos(a * 8) > 0.3 ? 11.5 : 9.0;
    return r <= teeth && r >= 4.0;
  };
}

wxBitmap Picture(const std::string& set, unsigned char red, unsigned char green, unsigned char blue) {
  wxImage image(kSize, kSize);
  image.InitAlpha();
  Shape inside = ShapeOf(set);
  for (int py = 0; py < kSize; ++py) {
    for (int px = 0; px < kSize; ++px) {
      int hits = 0;
      for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
          hits += inside(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
      image.SetRGB(px, py, red, green, blue);
      image.SetAlpha(px, py, static_cast<unsigned char>(hits * 255 / (kSamples * kSamples)));
    }
  }
  return wxBitmap(image);
}

}  // namespace

wxBitmap ProgramPicture(const char* set, unsigned char red, unsigned char green, unsigned char blue) {
  return Picture(set, red, green, blue);
}

CHoverButton::CHoverButton(wxWindow* parent, wxWindowID id, const char* set, const wxString& tooltip)
    : wxBitmapButton(parent, id, Picture(set, 0x50, 0x55, 0x98), wxDefaultPosition,
                     wxSize(kSize, kSize), wxBORDER_NONE) {
  SetBitmapCurrent(Picture(set, 0x70, 0x75, 0xD8));      // hover
  SetBitmapPressed(Picture(set, 0x33, 0x33, 0x77));      // pressed
  SetBitmapDisabled(Picture(set, 0xB8, 0xB8, 0xC4));     // disabled
  SetBitmapFocus(Picture(set, 0x60, 0x65, 0xB8));        // focus
  SetToolTip(tooltip);
}

}  // namespace app
