#include "app/app_icon_wx.h"

#include <gtk/gtk.h>
#include <wx/bmpbndl.h>

#include <vector>

namespace app {

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

wxBitmapBundle ApplicationPicture(int pixels) {
  const std::string& svg = IconFiles().begin()->second;
  return wxBitmapBundle::FromSVG(svg.data(), wxSize(pixels, pixels));
}

// Drawn afresh from the SVG for each size, so that no size is a scaled copy of another.
wxBitmap ApplicationIcon(int pixels) { return ApplicationPicture(pixels).GetBitmap(wxSize(pixels, pixels)); }

void UseApplicationIconForEveryWindow() {
  GList* pixbufs = nullptr;
  std::vector<wxBitmap> bitmaps;  // they own the pictures until the toolkit holds its copies
  for (int pixels : kSizes) {
    bitmaps.push_back(ApplicationIcon(pixels));
    pixbufs = g_list_append(pixbufs, bitmaps.back().GetPixbuf());
  }
  gtk_window_set_default_icon_list(pixbufs);
  g_list_free(pixbufs);
}

wxIconBundle ApplicationIcons() {
  wxIconBundle icons;
  for (int pixels : kSizes) {
    wxIcon icon;
    icon.CopyFromBitmap(ApplicationIcon(pixels));
    icons.AddIcon(icon);
  }
  return icons;
}

}  // namespace app
