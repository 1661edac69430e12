#include "server/plain_offers.h"

#include <cstdint>
#include <string>

#include "server/expat_events.h"
#include "server/reply_parsers.h"

namespace server {
namespace {

// The one element each level of the plain shape holds, from the document element down to a
// member's value; a member's <name> shares its level with that value, and <string> lies below it.
constexpr std::string_view kShape[] = {"methodResponse", "params", "param", "value", "array",
                                       "data",           "value",  "struct", "member", "value"};
constexpr size_t kMember = 8, kMemberValue = 9, kString = 10;

// Follows expat's events while the document keeps to the plain shape; at the first step out of
// it the reading is given up (`plain_` false) and the document is left to the general reader.
class PlainReader {
 public:
  PlainReader(const std::string& mfgr, const std::string& added, int64_t now)
      : mfgr_(mfgr), added_(added), now_(now) {}

  void Start(std::string_view name) {
    size_t level = depth_++;
    text_.clear();
    if (!plain_) return;
    // A <string> only in a member's value (named, not yet closed), once.
    bool expected = level == kString ? name == "string" && named_ && !valued_ && !typed_
                    : level == kMemberValue ? (name == "name" && !named_) || (name == "value" && named_ && !valued_)
                    : level < kMemberValue && name == kShape[level];
    // Every level above the members holds its element once; an array's <data> holds any number
    // of struct values, each holding one struct.
    if (!expected || (level < kMember && level != 6 && seen_[level]) || (level == 7 && seen_[7]))
      return GiveUp();
    if (level < kMember) seen_[level] = true;
    if (level == 6) seen_[7] = false;  // a new item, which holds its one struct
    if (level == 7) offer_ = model::Message(), offer_.dirty = offer_.unread = true;
    if (level == kMember) named_ = valued_ = false;
    if (level == kMemberValue && name == "value") typed_ = false;
  }

  void End() {
    size_t level = --depth_;
    if (plain_) Close(level);
    text_.clear();
  }

  void Text(std::string_view text) {
    if (plain_) text_.append(text);
  }

  bool Plain() const { return plain_ && seen_[3]; }
  model::MessageList Take() { return std::move(offers_); }

 private:
  void GiveUp() { plain_ = false; }

  void Close(size_t level) {
    if (level == kString) {
      value_ = std::move(text_);
      typed_ = true;
    } else if (level == kMemberValue && !valued_ && !named_) {
      name_ = std::move(text_);
      named_ = true;
    } else if (level == kMemberValue) {
      if (!typed_) value_ = std::move(text_);  // an untyped value is a string
      valued_ = true;
    } else if (level == kMember) {
      if (!named_ || !valued_) return GiveUp();
      SetOfferMember(offer_, name_, std::move(value_));
    } else if (level == 7) {
      AddOffer(offers_, std::move(offer_), mfgr_, added_, now_);
      seen_[7] = true;
    } else if (level == 6 && !seen_[7]) {
      GiveUp();  // an item that is not a struct
    }
  }

  const std::string& mfgr_;
  const std::string& added_;
  int64_t now_;
  size_t depth_ = 0;
  bool plain_ = true;
  bool seen_[kMember] = {};
  bool named_ = false, valued_ = false, typed_ = false;
  std::string text_, name_, value_;
  model::Message offer_;
  model::MessageList offers_;
};

}  // namespace

std::optional<model::MessageList> ReadPlainOffers(std::string_view xml, const std::string& mfgr,
                                                  const std::string& added, int64_t now) {
  PlainReader reader(mfgr, added, now);
  if (!ReadXmlEvents(xml, reader) || !reader.Plain()) return std::nullopt;
  return reader.Take();
}

}  // namespace server
