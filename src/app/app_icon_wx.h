#pragma once
// The application icon (the desktop entry's picture, carried in the program) for the frame, the
// dialogs and the About page, drawn sharp at every size.
#include <wx/bitmap.h>
#include <wx/bmpbndl.h>
#include <wx/iconbndl.h>

#include <map>
#include <string>

namespace app {

// The embedded picture files by name (generated at build time).
const std::map<std::string, std::string>& IconFiles();

wxIconBundle ApplicationIcons();           // 16 to 256 pixels
wxBitmap ApplicationIcon(int pixels);      // one size
wxBitmapBundle ApplicationPicture(int pixels);  // drawn at `pixels` times the screen's scale

// Every window of the program, the toolkit's own dialogs included, carries the icon.
void UseApplicationIconForEveryWindow();

}  // namespace app
