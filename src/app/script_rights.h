#pragma once
// Which pages may use window.external: the local pages (built in, or in the program's
// "messages" folder) and pages of the vendor's service (its host for the mode, or any host in
// its domain). Every other page, and every frame inside a page, gets no script object, and a
// call that does not come from the object of an allowed main frame is refused. Toolkit-free.
#include <string>
#include <vector>

#include "app/script_object.h"

namespace app {

struct ScriptRights {
  std::vector<std::string> hosts;  // exact "host" or "host:port", lower case
  std::string domain;              // the service domain: itself and every host under it
  std::string localFolder;         // "<program folder>/messages/", for file: addresses
};

// The rights of this installation: the service host for the mode (the test host in test mode),
// the service domain and the "messages" folder beside the program.
ScriptRights InstalledScriptRights(bool testMode, const std::string& programDirectory);

// True when the page at `url` may use the script object.
bool MayUseScriptObject(const std::string& url, const ScriptRights& rights);

// The same rule as a JavaScript function expression, `function (location) {...}`, for the
// script object to decide at document start whether to define itself.
std::string ScriptRightsFunction(const ScriptRights& rights);

// Whether the view acts on `call`, posted while the main frame shows `pageUrl`: a new-window
// request from any page, a member's call only from the script object of a page that may use it.
bool AcceptScriptCall(const ScriptCall& call, const std::string& pageUrl, const ScriptRights& rights);

// A fresh random token that the script object adds to every call, so that a call posted to the
// message handler by any other script is told apart.
std::string NewScriptToken();

}  // namespace app
