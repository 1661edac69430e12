#pragma once
// Text sizes measured the way the desktop's own widgets draw them (Pango on the widget's
// context), so that a control sized from them never cuts its text at any scale or font size.
#include <string>
#include <vector>

class wxCheckListBox;
class wxWindow;

namespace app {

// The widest of `texts` on one line in `window`'s font, in pixels.
int WidestText(wxWindow* window, const std::vector<std::string>& texts);
// The width a row of `list` needs for the widest of `texts`: its check box, its text and the
// list's own margins.
int WidestRow(wxCheckListBox* list, const std::vector<std::string>& texts);
// The height of the tallest of `texts` wrapped at `width` pixels in `window`'s font.
int TallestWrapped(wxWindow* window, const std::vector<std::string>& texts, int width);

}  // namespace app
