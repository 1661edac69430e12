#pragma once
// The preferences sheet: General, Subscriptions, Personal Information, About and Help pages in a
// notebook, with OK and Cancel (no Apply). It shows the values CMurmexView hands it and reports
// the user's actions to the toolkit-free page rules.
#include <functional>
#include <string>

#include "app/preferences_logic.h"

class wxWindow;

namespace app {

struct SheetEnvironment {
  std::string programDirectory;  // where branding.ini is
  std::string webHost;           // the vendor's web host, for the default help addresses
  std::string lastSuccessfulCheck;  // shown on the About page
};

// Runs the sheet modally: kSheetOk, kSheetCancel or kSheetReset.
int RunPreferencesSheet(wxWindow* parent, const std::string& startPage, GeneralValues& general,
                        SubscriptionsPage& subscriptions, const std::function<bool()>& mayLeave,
                        const SheetEnvironment& environment);

}  // namespace app
