#include <expat.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "server/base64.h"
#include "server/rpc_xml.h"

namespace server {
namespace {

// Builds values while expat reports elements. Each open <value> pushes a frame; its type comes
// from its type element (or it is a string when it has none), its text from character data.
class ResponseBuilder {
 public:
  void Start(std::string_view name) {
    path_.emplace_back(name);
    text_.clear();
    if (failed_) return;
    if (path_.size() == 1 && name != "methodResponse") return Fail();
    if (name == "value") {
      if (static_cast<int>(frames_.size()) >= kMaxReplyDepth) return Fail();
      frames_.emplace_back();
    } else if (name == "member") {
      memberNames_.emplace_back();
    } else if (!frames_.empty() && ParentIs("value") && IsTypeElement(name)) {
      Frame& frame = frames_.back();
      frame.kind = name;
      if (name == "struct") frame.value = RpcValue::Struct();
      if (name == "array") frame.value = RpcValue::Array();
    }
  }

  void End(std::string_view name) {
    if (!failed_) Close(name);
    path_.pop_back();
    text_.clear();
  }

  void Text(std::string_view text) {
    if (!failed_) text_.append(text);
  }

  RpcValue Result() const { return failed_ ? RpcValue() : result_; }
  void Fail() { failed_ = true; }

 private:
  struct Frame {
    std::string kind;  // the type element inside this <value>; "" while there is none
    RpcValue value;
    bool typed = false;  // a scalar type element has closed
  };

  static bool IsTypeElement(std::string_view name) {
    return name == "i4" || name == "int" || name == "boolean" || name == "string" ||
           name == "double" || name == "dateTime.iso8601" || name == "base64" ||
           name == "struct" || name == "array" || name == "nil";
  }

  bool ParentIs(std::string_view name) const {
    return path_.size() >= 2 && path_[path_.size() - 2] == name;
  }

  void Close(std::string_view name) {
    if (name == "value" && !frames_.empty()) return CloseValue();
    if (name == "name" && ParentIs("member") && !memberNames_.empty()) {
      memberNames_.back() = text_;
    } else if (name == "member" && !memberNames_.empty()) {
      memberNames_.pop_back();
    } else if (!frames_.empty() && ParentIs("value") && name == frames_.back().kind &&
               name != "struct" && name != "array") {
      frames_.back().value = Scalar(frames_.back().kind, text_);
      frames_.back().typed = true;
    }
  }

  static RpcValue Scalar(const std::string& kind, const std::string& text) {
    if (kind == "i4" || kind == "int") return RpcValue::Int(platform::ParseInt32(text));
    if (kind == "boolean") return RpcValue::Boolean(platform::ParseInt32(text) != 0);
    if (kind == "string") return RpcValue::String(text);
    if (kind == "double") return RpcValue::Double(std::strtod(text.c_str(), nullptr));
    if (kind == "dateTime.iso8601") return RpcValue::DateTime(text);
    if (kind == "base64") return RpcValue::Base64(DecodeBase64(text));
    return RpcValue::Empty();  // nil
  }

  void CloseValue() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    RpcValue value;
    if (frame.kind.empty())
      value = RpcValue::String(text_);  // an untyped <value>text</value> is a string
    else if (frame.kind == "struct" || frame.kind == "array" || frame.typed)
      value = std::move(frame.value);
    else
      value = RpcValue::Empty();
    if (frames_.empty()) {
      // The first complete top-level value is the reply's value.
      if (result_.Type() == RpcType::None) result_ = std::move(value);
      return;
    }
    RpcValue& parent = frames_.back().value;
    if (parent.Type() == RpcType::Struct && ParentIs("member") && !memberNames_.empty())
      parent.Add(memberNames_.back(), std::move(value));
    else if (parent.Type() == RpcType::Array && ParentIs("data"))
      parent.Append(std::move(value));
  }

  std::vector<std::string> path_;
  std::vector<Frame> frames_;
  std::vector<std::string> memberNames_;
  std::string text_;
  RpcValue result_;
  bool failed_ = false;
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char**) {
  static_cast<ResponseBuilder*>(data)->Start(name);
}
void XMLCALL OnEnd(void* data, const XML_Char* name) { static_cast<ResponseBuilder*>(data)->End(name); }
void XMLCALL OnText(void* data, const XML_Char* text, int length) {
  static_cast<ResponseBuilder*>(data)->Text(std::string_view(text, static_cast<size_t>(length)));
}

struct ParserDeleter {
  void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};

}  // namespace

RpcValue ReadResponse(std::string_view xml) {
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(XML_ParserCreate("UTF-8"));
  if (!parser) return {};
  ResponseBuilder builder;
  XML_SetUserData(parser.get(), &builder);
  XML_SetElementHandler(parser.get(), OnStart, OnEnd);
  XML_SetCharacterDataHandler(parser.get(), OnText);
  // Expat reports its errors through the return value only; nothing reaches standard error.
  if (xml.size() > static_cast<size_t>(INT32_MAX) ||
      XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) != XML_STATUS_OK)
    return {};
  return builder.Result();
}

}  // namespace server
