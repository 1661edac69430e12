#include "app/app_icon_wx.h"

#include <gtk/gtk.h>
#include <wx/bmpbndl.h>

#include <vector>

namespace app {
namespace {

const wxBitmapBundle& Picture() {
  static const wxBitmapBundle picture = [] {
    const std::string& svg = IconFiles().begin()->second;
    return wxBitmapBundle::FromSVG(svg.data(), wxSize(128, 128));
  }();
  return picture;
}

}  // namespace

constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256};

wxBitmap ApplicationIcon(int pixels) { return Picture().GetBitmap(wxSize(pixels, pixels)); }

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
