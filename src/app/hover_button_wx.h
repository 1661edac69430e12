#pragma once
// CHoverButton: a 32 x 32 picture button that shows a brighter picture while the pointer is over
// it. The pictures (NEXT, PREV, SETTINGS, TRASH) are the program's own SVG drawings, sharp at every
// scale, in colours that keep their contrast in the light and the dark style.
#include <wx/bmpbuttn.h>

#include <string>

namespace app {

class CHoverButton : public wxBitmapButton {
 public:
  // `set` is one of "NEXT", "PREV", "SETTINGS", "TRASH".
  CHoverButton(wxWindow* parent, wxWindowID id, const char* set, const wxString& tooltip);

 private:
  // Sets the states' pictures in the colours of the style now in use.
  void ApplyPalette();

  std::string set_;
};

}  // namespace app
