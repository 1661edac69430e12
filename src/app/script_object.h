#pragma once
// window.external for the pages of the message window: a script object injected into every page
// at document start. Its methods post "<name>\x01<argument>" to the application; its getters read
// values the application injects (and refreshes whenever they change), so they answer at once.
// Properties are read-only: setting one throws. Toolkit-free.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace app {

// The members of window.external, in one list from which both the injected script and the
// application's dispatch are made. Commands are posted to the application; values are answered
// by the script object itself from the values the application injected.
enum class ScriptCommand {
  kNextMessage, kPrevMessage, kDeleteMessage, kShowSettings, kStartMessaging,
  kEditSubscriptions, kDisplayLicense, kGoOnline, kDisplayMessage, kDownloadUpdate
};
enum class ScriptValue { kErrorMessage, kCurrentMsgId, kAppVersion, kAppVersionStr, kDownloadSource };

struct ScriptCommandMember {
  const char* name;
  ScriptCommand command;
};
struct ScriptValueMember {
  const char* name;
  ScriptValue value;
  bool method;  // GetErrorMessage(); else a read-only property
};

inline constexpr ScriptCommandMember kScriptCommands[] = {
    {"NextMessage", ScriptCommand::kNextMessage},
    {"PrevMessage", ScriptCommand::kPrevMessage},
    {"DeleteMessage", ScriptCommand::kDeleteMessage},
    {"ShowSettings", ScriptCommand::kShowSettings},
    {"StartMessaging", ScriptCommand::kStartMessaging},
    {"EditSubscriptions", ScriptCommand::kEditSubscriptions},
    {"DisplayLicense", ScriptCommand::kDisplayLicense},
    {"GoOnline", ScriptCommand::kGoOnline},
    {"DisplayMessage", ScriptCommand::kDisplayMessage},
    {"DownloadUpdate", ScriptCommand::kDownloadUpdate},
};
inline constexpr ScriptValueMember kScriptValues[] = {
    {"GetErrorMessage", ScriptValue::kErrorMessage, true},
    {"GetCurrentMsgId", ScriptValue::kCurrentMsgId, true},
    {"AppVersion", ScriptValue::kAppVersion, false},
    {"AppVersionStr", ScriptValue::kAppVersionStr, false},
    {"ErrorMessage", ScriptValue::kErrorMessage, false},
    {"CurrentMsgId", ScriptValue::kCurrentMsgId, false},
    {"DownloadSource", ScriptValue::kDownloadSource, false},
};

// The member of that exact name; nothing for any other name.
std::optional<ScriptCommand> FindScriptCommand(std::string_view name);
std::optional<ScriptValue> FindScriptValue(std::string_view name);

struct ScriptValues {
  std::string errorMessage;
  std::string currentMsgId;
  int32_t appVersion = 0;
  std::string appVersionStr;
  std::string downloadSource;

  // The value as the page reads it (AppVersion as a number, the others as strings).
  std::string Literal(ScriptValue value) const;
  // The same as text, as the application answers a read of it.
  std::string Text(ScriptValue value) const;
};

// The name of the message handler the pages post to (window.<name>.postMessage).
inline constexpr const char* kScriptHandler = "vumo";

// The script that defines window.external with `values`, in the main frame of a page that
// `mayUse` (a JavaScript function of the frame's location) allows, and nowhere else. Every call
// carries `token`.
std::string ExternalObjectScript(const ScriptValues& values, const std::string& mayUse, const std::string& token);

// A statement that replaces the values of the object in a page already loaded.
std::string UpdateValuesScript(const ScriptValues& values);

// The message a page's window.open posts instead of building a window (WebKit aborts the
// program when asked for one), with the absolute address as its argument.
inline constexpr const char* kNewWindowMessage = "__newWindow";

// A script for every page: window.open and a link aimed at a new window post kNewWindowMessage
// (window.open returns null), and Space is held back inside text fields, where the window lets
// it through only to scroll.
std::string PageGuardScript();

struct ScriptCall {
  std::string name, argument;
  bool fromScriptObject = false;  // it carried the token, so the script object sent it
};

// A posted message, "[<token>\x01]<name>\x01<argument>", split into its parts.
ScriptCall ParseScriptMessage(const std::string& message, const std::string& token);

// `text` as a JavaScript string literal.
std::string JsString(const std::string& text);

}  // namespace app
