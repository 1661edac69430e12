/*
 * Builds tagged values: each factory sets the type and fills only the field that type uses, with
 * booleans kept as 0 or 1 in the integer field; the readers turn values back into text or look up
 * members, and the adders grow arrays and structs.
 */
#include "server/rpc_value.h"

#include <cstdio>

namespace server {

RpcValue RpcValue::Empty() { return RpcValue(RpcType::Empty); }

RpcValue RpcValue::String(std::string text) {
  RpcValue value(RpcType::String);
  value.text_ = std::move(text);
  return value;
}

RpcValue RpcValue::Int(int32_t number) {
  RpcValue value(RpcType::Int);
  value.int_ = number;
  return value;
}

RpcValue RpcValue::Boolean(bool truth) {
  RpcValue value(RpcType::Boolean);
  value.int_ = truth ? 1 : 0;
  return value;
}

RpcValue RpcValue::Double(double number) {
  RpcValue value(RpcType::Double);
  value.double_ = number;
  return value;
}

RpcValue RpcValue::DateTime(std::string iso8601) {
  RpcValue value(RpcType::DateTime);
  value.text_ = std::move(iso8601);
  return value;
}

RpcValue RpcValue::Base64(std::string bytes) {
  RpcValue value(RpcType::Base64);
  value.text_ = std::move(bytes);
  return value;
}

RpcValue RpcValue::Array() { return RpcValue(RpcType::Array); }
RpcValue RpcValue::Struct() { return RpcValue(RpcType::Struct); }

// Only text types can give up their storage; every other type is formatted through the const
// overload.
std::string RpcValue::AsText() && {
  if (type_ == RpcType::String || type_ == RpcType::DateTime) return std::move(text_);
  return static_cast<const RpcValue&>(*this).AsText();
}

std::string RpcValue::AsText() const& {
  switch (type_) {
    case RpcType::String:
    case RpcType::DateTime:
      return text_;
    case RpcType::Int:
      return std::to_string(int_);
    case RpcType::Boolean:
      return int_ ? "1" : "0";
    case RpcType::Double: {
      char text[64];
      // Seventeen significant digits reproduce any double exactly when read back: 0.1 prints as
      // 0.10000000000000001.
      std::snprintf(text, sizeof text, "%.17g", double_);
      return text;
    }
    default:
      return {};
  }
}

// A linear scan with exact case; when names are duplicated, the first one added wins.
const RpcValue* RpcValue::Find(const std::string& name) const {
  for (const Member& member : members_)
    if (member.first == name) return &member.second;
  return nullptr;
}

// The returned reference points into the vector and is invalidated by the next Append on the same
// value; Add behaves the same way.
RpcValue& RpcValue::Append(RpcValue item) {
  items_.push_back(std::move(item));
  return items_.back();
}

RpcValue& RpcValue::Add(std::string name, RpcValue value) {
  members_.emplace_back(std::move(name), std::move(value));
  return members_.back().second;
}

}  // namespace server
