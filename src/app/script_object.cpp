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

namespace {

std::string ValuesLiteral(const ScriptValues& v) {
  return "{errorMessage:" + JsString(v.errorMessage) + ",currentMsgId:" + JsString(v.currentMsgId) +
         ",appVersion:" + std::to_string(v.appVersion) + ",appVersionStr:" +
         JsString(v.appVersionStr) + ",downloadSource:" + JsString(v.downloadSource) + "}";
}

}  // namespace

std::string ExternalObjectScript(const ScriptValues& values, const std::string& mayUse, const std::string& token) {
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
         "['NextMessage','PrevMessage','DeleteMessage','ShowSettings','StartMessaging',\n"
         " 'EditSubscriptions','DisplayLicense','GoOnline','DisplayMessage','DownloadUpdate']\n"
         "  .forEach(function (name) { external[name] = function (a) { post(name, a); }; });\n"
         "external.GetErrorMessage = function () { return values.errorMessage; };\n"
         "external.GetCurrentMsgId = function () { return values.currentMsgId; };\n"
         "function property(name, read) {\n"
         "  Object.defineProperty(external, name, {get: read, enumerable: true,\n"
         "    set: function () { throw new Error('Property ' + name + ' cannot be set'); }});\n"
         "}\n"
         "property('AppVersion', function () { return values.appVersion; });\n"
         "property('AppVersionStr', function () { return values.appVersionStr; });\n"
         "property('ErrorMessage', function () { return values.errorMessage; });\n"
         "property('CurrentMsgId', function () { return values.currentMsgId; });\n"
         "property('DownloadSource', function () { return values.downloadSource; });\n"
         "Object.defineProperty(window, 'external', {value: external, configurable: true});\n"
         "Object.defineProperty(window, '__vumoValues', {value: function (v) { values = v; },\n"
         "  configurable: true});\n"
         "})();\n";
}

std::string UpdateValuesScript(const ScriptValues& values) {
  return "if (window.__vumoValues) window.__vumoValues(" + ValuesLiteral(values) + ");";
}

std::string PageGuardScript() {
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
  if (!token.empty() && rest.rfind(token + '\x01', 0) == 0) {
    call.fromScriptObject = true;
    rest.erase(0, token.size() + 1);
  }
  size_t cut = rest.find('\x01');
  call.name = rest.substr(0, cut);
  if (cut != std::string::npos) call.argument = rest.substr(cut + 1);
  return call;
}

}  // namespace app
