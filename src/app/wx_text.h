#pragma once
// Text between the program (UTF-8 std::string) and wxWidgets.
#include <wx/string.h>

#include <string>

#include "platform/res_string.h"

namespace app {

inline wxString W(const std::string& text) { return wxString::FromUTF8(text); }
// A string-table text without conversions (labels, titles, menu items) in the user's language.
inline wxString W(platform::Text text) { return W(platform::TableText(text)); }
inline std::string U8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

}  // namespace app
