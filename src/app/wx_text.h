#pragma once
// Text between the program (UTF-8 std::string) and wxWidgets.
#include <wx/string.h>

#include <string>

namespace app {

inline wxString W(const std::string& text) { return wxString::FromUTF8(text); }
inline std::string U8(const wxString& text) { return text.ToStdString(wxConvUTF8); }

}  // namespace app
