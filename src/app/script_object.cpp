/*
 * Builds the JavaScript a web view runs to give its pages a `window.external` object, and parses
 * the messages that come back. Names and value kinds come from `kScriptCommands` and
 * `kScriptValues`. Commands post "token\x01name\x01argument" to `kScriptHandler`, and
 * ParseScriptMessage splits such texts. Values are built into the script once, and
 * UpdateValuesScript can replace them later. PageGuardScript sends `window.open` calls, and links
 * aimed at new windows, out as `kNewWindowMessage` messages.
 */
#include "app/script_object.h"

#include <cstdio>

namespace app {

std::string JsString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '<': out += "\\u003c"; break;  // never closes a script element
      default:
        if (c < 0x20) {
          // Room for a backslash, u, four hex digits and the terminating NUL.
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

std::optional<ScriptCommand> FindScriptCommand(std::string_view name) {
  // A linear search; with duplicate names the first one wins, and an unknown name gives nullopt.
  for (const ScriptCommandMember& member : kScriptCommands)
    if (name == member.name) return member.command;
  return std::nullopt;
}

std::optional<ScriptValue> FindScriptValue(std::string_view name) {
  for (const ScriptValueMember& member : kScriptValues)
    if (name == member.name) return member.value;
  return std::nullopt;
}

std::string ScriptValues::Text(ScriptValue value) const {
  switch (value) {
    case ScriptValue::kErrorMessage: return errorMessage;
    case ScriptValue::kCurrentMsgId: return currentMsgId;
    // The version is a number here, turned into decimal text.
    case ScriptValue::kAppVersion: return std::to_string(appVersion);
    case ScriptValue::kAppVersionStr: return appVersionStr;
    case ScriptValue::kDownloadSource: return downloadSource;
  }
  // Reached only for a value outside the listed kinds.
  return {};
}

std::string ScriptValues::Literal(ScriptValue value) const {
  // The version goes in as a bare number; every other value becomes a quoted string.
  return value == ScriptValue::kAppVersion ? Text(value) : JsString(Text(value));
}

namespace {

// The values keyed by the number of their kind: {0: ..., 1: ...}.
std::string ValuesLiteral(const ScriptValues& v) {
  std::string literal;
  for (ScriptValue value : {ScriptValue::kErrorMessage, ScriptValue::kCurrentMsgId, ScriptValue::kAppVersion,
                            ScriptValue::kAppVersionStr, ScriptValue::kDownloadSource})
    literal += (literal.empty() ? "" : ",") + std::to_string(static_cast<int>(value)) + ":" + v.Literal(value);
  return "{" + literal + "}";
}

// The statements that define every member of `external`, from the one list.
std::string MemberDefinitions() {
  std::string script;
  for (const ScriptCommandMember& member : kScriptCommands)
    script += "command(" + JsString(member.name) + ");\n";
  for (const ScriptValueMember& member : kScriptValues)
    script += std::string(member.method ? "method(" : "property(") + JsString(member.name) + ", " +
              std::to_string(static_cast<int>(member.value)) + ");\n";
  return script;
}

}  // namespace

std::string ExternalObjectScript(const ScriptValues& values, const std::string& mayUse, const std::string& token) {
  // Does nothing in a frame, or when the caller's mayUse expression, called with window.location,
  // returns false. The token before each posted message lets ParseScriptMessage tell these posts
  // apart. A null or undefined argument is sent as empty text. configurable lets a later injection
  // define both properties again.
  return std::string(
             "(function(){\n"
             "if (window.top !== window || !(") + mayUse + ")(window.location)) return;\n"
         "var token = " + JsString(token) + ";\n"
         "var values = " + ValuesLiteral(values) + ";\n"
         "function post(name, argument) {\n"
         "  var text = (argument === undefined || argument === null) ? '' : String(argument);\n"
         "  var handlers = window.webkit && window.webkit.messageHandlers;\n"
         "  var handler = (handlers && handlers." + kScriptHandler + ") || window." + kScriptHandler + ";\n"
         "  if (handler) handler.postMessage(token + '\\u0001' + name + '\\u0001' + text);\n"
         "}\n"
         "var external = {};\n"
         "function command(name) { external[name] = function (a) { post(name, a); }; }\n"
         "function method(name, value) { external[name] = function () { return values[value]; }; }\n"
         "function property(name, value) {\n"
         "  Object.defineProperty(external, name, {get: function () { return values[value]; },\n"
         "    enumerable: true,\n"
         "    set: function () { throw new Error('Property ' + name + ' cannot be set'); }});\n"
         "}\n" +
         MemberDefinitions() +
         "Object.defineProperty(window, 'external', {value: external, configurable: true});\n"
         "Object.defineProperty(window, '__vumoValues', {value: function (v) { values = v; },\n"
         "  configurable: true});\n"
         "})();\n";
}

std::string UpdateValuesScript(const ScriptValues& values) {
  // Does nothing on a page where the object script never defined the setter, such as a frame or a
  // refused page.
  return "if (window.__vumoValues) window.__vumoValues(" + ValuesLiteral(values) + ");";
}

std::string PageGuardScript() {
  // window.open always returns null and sends the address, resolved against document.baseURI, to
  // the host instead. Link clicks are only redirected when their target is set and names no frame.
  return std::string(
             "(function(){\n"
             "var handlers = window.webkit && window.webkit.messageHandlers;\n"
             "var handler = handlers && handlers.") + kScriptHandler + ";\n"
         "function openOutside(url) {\n"
         "  var address = new URL(url === undefined || url === null ? '' : String(url), document.baseURI).href;\n"
         "  if (handler) handler.postMessage('" + kNewWindowMessage + "\\u0001' + address);\n"
         "}\n"
         "window.open = function (url) { openOutside(url); return null; };\n"
         // A link aimed at a new window: WebKit would open nothing, so it goes the same way.
         // A target naming this window or an existing frame keeps its own meaning.
         "function namesAFrame(target) {\n"
         "  if (/^_(self|parent|top)$/i.test(target) || target === window.name) return true;\n"
         "  if (/^_blank$/i.test(target)) return false;\n"
         "  try { return !!window.top.frames[target]; } catch (x) { return false; }\n"
         "}\n"
         "window.addEventListener('click', function (e) {\n"
         "  if (e.defaultPrevented || e.button !== 0 || !e.target || !e.target.closest) return;\n"
         "  var link = e.target.closest('a[href], area[href]');\n"
         "  var target = link && link.getAttribute('target');\n"
         "  if (!target || namesAFrame(target)) return;\n"
         "  e.preventDefault();\n"
         "  openOutside(link.href);\n"
         "});\n"
         "})();\n"
         "document.addEventListener('keydown', function (e) {\n"
         "  if (e.key !== ' ') return;\n"
         "  var t = e.target;\n"
         "  var text = t && (t.isContentEditable || t.tagName === 'TEXTAREA' || (t.tagName === 'INPUT' &&\n"
         "    /^(text|search|email|url|tel|password|number|)$/i.test(t.getAttribute('type') || '')));\n"
         "  if (text) { e.preventDefault(); e.stopPropagation(); }\n"
         "}, true);\n";
}

ScriptCall ParseScriptMessage(const std::string& message, const std::string& token) {
  ScriptCall call;
  std::string rest = message;
  // The token prefix is only recognised when the token is not empty. Otherwise the message is
  // parsed with fromScriptObject left unset.
  if (!token.empty() && rest.rfind(token + '\x01', 0) == 0) {
    call.fromScriptObject = true;
    rest.erase(0, token.size() + 1);
  }
  // The name runs up to the next \x01 and the argument is everything after it. With token T, the
  // text "T\x01close\x01x" gives name close, argument x, and a script-object mark. With no
  // separator, the whole rest is the name.
  size_t cut = rest.find('\x01');
  call.name = rest.substr(0, cut);
  if (cut != std::string::npos) call.argument = rest.substr(cut + 1);
  return call;
}

}  // namespace app
