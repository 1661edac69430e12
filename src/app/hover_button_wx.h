#pragma once
// CHoverButton: a 32 x 32 picture button that shows a brighter picture while the pointer is over
// it. The pictures (NEXT, PREV, SETTINGS, TRASH) are drawn by the program with an alpha channel.
#include <wx/bmpbuttn.h>

namespace app {

// One of the program's own pictures ("NEXT", "PREV", "SETTINGS", "TRASH", "TRAY"), 32 x 32 with
// an alpha channel, in the given colour.
wxBitmap ProgramPicture(const char* set, unsigned char red, unsigned char green, unsigned char blue);

class CHoverButton : public wxBitmapButton {
 public:
  // `set` is one of "NEXT", "PREV", "SETTINGS", "TRASH".
  CHoverButton(wxWindow* parent, wxWindowID id, const char* set, const wxString& tooltip);
};

}  // namespace app
