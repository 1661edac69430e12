#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "platform/text.h"
#include "server/base64.h"
#include "server/expat_events.h"
#include "server/rpc_xml.h"

namespace server {
namespace {

// The elements a reply is made of; anything else is Other.
enum class Element : uint8_t {
  Other, MethodResponse, Value, Member, Name, Data, Int, Boolean, String, Double, DateTime,
  Base64, Struct, Array, Nil
};

Element ElementOf(std::string_view name) {
  // By length first: this runs for every element of a reply.
  switch (name.size()) {
    case 2: return name == "i4" ? Element::Int : Element::Other;
    case 3: return name == "int" ? Element::Int : name == "nil" ? Element::Nil : Element::Other;
    case 4: return name == "name" ? Element::Name : name == "data" ? Element::Data : Element::Other;
    case 5: return name == "value" ? Element::Value : name == "array" ? Element::Array : Element::Other;
    case 6:
      if (name == "member") return Element::Member;
      if (name == "string") return Element::String;
      if (name == "struct") return Element::Struct;
      if (name == "double") return Element::Double;
      return name == "base64" ? Element::Base64 : Element::Other;
    case 7: return name == "boolean" ? Element::Boolean : Element::Other;
    case 14: return name == "methodResponse" ? Element::MethodResponse : Element::Other;
    case 16: return name == "dateTime.iso8601" ? Element::DateTime : Element::Other;
    default: return Element::Other;
  }
}

bool IsType(Element e) { return e >= Element::Int; }

// Builds values while expat reports elements. Each open <value> pushes a frame; its type comes
// from its type element (or it is a string when it has none), its text from character data.
class ResponseBuilder {
 public:
  void Start(std::string_view name) {
    Element element = ElementOf(name);
    path_.push_back(element);
    text_.clear();
    if (failed_) return;
    if (path_.size() == 1 && element != Element::MethodResponse) return Fail();
    if (element == Element::Value) {
      if (static_cast<int>(frames_.size()) >= kMaxReplyDepth) return Fail();
      frames_.emplace_back();
    } else if (element == Element::Member) {
      memberNames_.emplace_back();
    } else if (!frames_.empty() && ParentIs(Element::Value) && IsType(element)) {
      Frame& frame = frames_.back();
      frame.kind = element;
      if (element == Element::Struct) {
        frame.value = RpcValue::Struct();
        // The structs of a reply mostly have as many members as the one before (offers, topics).
        frame.value.ReserveMembers(lastStructMembers_);
      }
      if (element == Element::Array) frame.value = RpcValue::Array();
    }
  }

  void End() {
    if (!failed_) Close(path_.back());
    path_.pop_back();
    text_.clear();
  }

  void Text(std::string_view text) {
    if (!failed_) text_.append(text);
  }

  RpcValue TakeResult() { return failed_ ? RpcValue() : std::move(result_); }
  void Fail() { failed_ = true; }

 private:
  struct Frame {
    Element kind = Element::Other;  // the type element inside this <value>; Other while none
    RpcValue value;
    bool typed = false;  // a scalar type element has closed
  };

  bool ParentIs(Element element) const {
    return path_.size() >= 2 && path_[path_.size() - 2] == element;
  }

  void Close(Element element) {
    if (element == Element::Value && !frames_.empty()) return CloseValue();
    if (element == Element::Name && ParentIs(Element::Member) && !memberNames_.empty()) {
      memberNames_.back() = std::move(text_);
    } else if (element == Element::Member && !memberNames_.empty()) {
      memberNames_.pop_back();
    } else if (!frames_.empty() && ParentIs(Element::Value) && element == frames_.back().kind &&
               element != Element::Struct && element != Element::Array) {
      frames_.back().value = Scalar(element);
      frames_.back().typed = true;
    }
  }

  RpcValue Scalar(Element kind) {
    switch (kind) {
      case Element::Int: return RpcValue::Int(platform::ParseInt32(text_));
      case Element::Boolean: return RpcValue::Boolean(platform::ParseInt32(text_) != 0);
      case Element::String: return RpcValue::String(std::move(text_));
      case Element::Double: return RpcValue::Double(std::strtod(text_.c_str(), nullptr));
      case Element::DateTime: return RpcValue::DateTime(std::move(text_));
      case Element::Base64: return RpcValue::Base64(DecodeBase64(text_));
      default: return RpcValue::Empty();  // nil
    }
  }

  void CloseValue() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    RpcValue value;
    if (frame.kind == Element::Other)
      value = RpcValue::String(std::move(text_));  // an untyped <value>text</value> is a string
    else if (frame.kind == Element::Struct || frame.kind == Element::Array || frame.typed)
      value = std::move(frame.value);
    else
      value = RpcValue::Empty();
    if (frame.kind == Element::Struct) lastStructMembers_ = std::min<size_t>(value.Members().size(), 64);
    if (frames_.empty()) {
      // The first complete top-level value is the reply's value.
      if (result_.Type() == RpcType::None) result_ = std::move(value);
      return;
    }
    RpcValue& parent = frames_.back().value;
    if (parent.Type() == RpcType::Struct && ParentIs(Element::Member) && !memberNames_.empty())
      parent.Add(memberNames_.back(), std::move(value));
    else if (parent.Type() == RpcType::Array && ParentIs(Element::Data))
      parent.Append(std::move(value));
  }

  std::vector<Element> path_;
  std::vector<Frame> frames_;
  std::vector<std::string> memberNames_;
  std::string text_;
  size_t lastStructMembers_ = 0;
  RpcValue result_;
  bool failed_ = false;
};

}  // namespace

RpcValue ReadResponse(std::string_view xml) {
  ResponseBuilder builder;
  return ReadXmlEvents(xml, builder) ? builder.TakeResult() : RpcValue();
}

}  // namespace server
