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
constexpr size_t kTopValue = 3, kItem = 6, kStruct = 7, kMember = 8, kMemberValue = 9, kString = 10;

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
    if (!Expected(level, name)) return GiveUp();
    if (level < kItem) seen_[level] = true;
    if (level == kItem) hasStruct_ = false;
    if (level == kStruct) hasStruct_ = true, offer_ = model::Message(), offer_.dirty = offer_.unread = true;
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

  bool Plain() const { return plain_ && seen_[kTopValue]; }
  model::MessageList Take() { return std::move(offers_); }

 private:
  void GiveUp() { plain_ = false; }

  // Whether the element `name` opening at `level` keeps to the shape: the levels above the items
  // hold their element once, an array's <data> holds any number of items, each holding one
  // struct, and a member holds its <name>, then its <value>, which may hold one <string>.
  bool Expected(size_t level, std::string_view name) const {
    if (level < kItem) return name == kShape[level] && !seen_[level];
    if (level == kStruct) return name == kShape[level] && !hasStruct_;
    if (level < kMemberValue) return name == kShape[level];
    if (level == kMemberValue) return name == "name" ? !named_ : name == "value" && named_ && !valued_;
    return level == kString && name == "string" && named_ && !valued_ && !typed_;
  }

  void Close(size_t level) {
    if (level == kString) {
      value_ = std::move(text_);
      typed_ = true;
    } else if (level == kMemberValue && !named_) {
      name_ = std::move(text_);
      named_ = true;
    } else if (level == kMemberValue) {
      if (!typed_) value_ = std::move(text_);  // an untyped value is a string
      valued_ = true;
    } else if (level == kMember) {
      if (!named_ || !valued_) return GiveUp();
      SetOfferMember(offer_, name_, std::move(value_));
    } else if (level == kStruct) {
      AddOffer(offers_, std::move(offer_), mfgr_, added_, now_);
    } else if (level == kItem && !hasStruct_) {
      GiveUp();  // an item that is not a struct
    }
  }

  const std::string& mfgr_;
  const std::string& added_;
  int64_t now_;
  size_t depth_ = 0;
  bool plain_ = true;
  bool seen_[kItem] = {};  // the levels above the items have held their element
  bool hasStruct_ = false;  // the item open holds its struct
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
