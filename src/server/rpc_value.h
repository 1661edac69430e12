#pragma once
// An XML-RPC value of our own, so no other code touches the XML-RPC library. Texts are UTF-8;
// base64 values hold their decoded bytes. Plain value semantics; safe to use from any thread.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace server {

// The value types a reply can have; None means no value could be read.
enum class RpcType { None, Empty, Base64, Boolean, DateTime, Double, Int, String, Array, Mixed, Struct };

class RpcValue {
 public:
  using Member = std::pair<std::string, RpcValue>;

  RpcValue() = default;  // None
  static RpcValue Empty();
  static RpcValue String(std::string text);
  static RpcValue Int(int32_t number);
  static RpcValue Boolean(bool truth);
  static RpcValue Double(double number);
  static RpcValue DateTime(std::string iso8601);
  static RpcValue Base64(std::string bytes);
  static RpcValue Array();
  static RpcValue Struct();

  RpcType Type() const { return type_; }

  // String, DateTime: the text; Base64: the bytes; "" otherwise.
  const std::string& Text() const { return text_; }
  // The value as parameter text: strings and dates as they are, numbers in decimal, booleans
  // "1" or "0"; "" for anything else.
  std::string AsText() const&;
  // The same, the text moved out of a value that is going.
  std::string AsText() &&;
  int32_t IntValue() const { return type_ == RpcType::Int ? int_ : 0; }
  bool BoolValue() const { return type_ == RpcType::Boolean && int_ != 0; }
  double DoubleValue() const { return type_ == RpcType::Double ? double_ : 0; }

  const std::vector<RpcValue>& Items() const { return items_; }            // Array
  const std::vector<Member>& Members() const { return members_; }          // Struct, in order
  // The items and members moved out of a value that is going.
  std::vector<RpcValue> TakeItems() && { return std::move(items_); }
  std::vector<Member> TakeMembers() && { return std::move(members_); }
  // The first member named exactly `name`, or nullptr.
  const RpcValue* Find(const std::string& name) const;

  RpcValue& Append(RpcValue item);                        // Array: returns the stored item
  RpcValue& Add(std::string name, RpcValue value);        // Struct: returns the stored value
  void ReserveMembers(size_t count) { members_.reserve(count); }  // Struct: room for that many

 private:
  explicit RpcValue(RpcType type) : type_(type) {}

  RpcType type_ = RpcType::None;
  std::string text_;
  int32_t int_ = 0;
  double double_ = 0;
  std::vector<RpcValue> items_;
  std::vector<Member> members_;
};

}  // namespace server
