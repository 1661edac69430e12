/*
 * Checks the fast reader for XML-RPC offer replies against the general reader. For a reply that is
 * only one array of structs with string or untyped members, ReadPlainOffers must give exactly the
 * message list that ReadResponse and OffersFromReply give. For any other document it must return
 * no value. The helpers build replies from members, items and strings, and Same compares the
 * per-message fields.
 */
#include "server/plain_offers.h"

#include <gtest/gtest.h>

#include "server/reply_parsers.h"
#include "server/rpc_xml.h"

namespace server {
namespace {

// Wraps the items in the single-parameter array reply the fast reader accepts.
std::string Reply(const std::string& items) {
  return "<?xml version='1.0'?>\n<methodResponse>\n<params>\n<param>\n<value><array><data>\n" +
         items + "</data></array></value>\n</param>\n</params>\n</methodResponse>\n";
}
std::string Item(const std::string& members) { return "<value><struct>\n" + members + "</struct></value>\n"; }
std::string Member(const std::string& name, const std::string& value) {
  return "<member>\n<name>" + name + "</name>\n<value>" + value + "</value>\n</member>\n";
}
std::string Str(const std::string& text) { return "<string>" + text + "</string>"; }

// The offers as the general reader gives them.
model::MessageList General(const std::string& xml) {
  // Uses the same source code, date and limit as the fast reader's calls, so the two lists are
  // comparable.
  return OffersFromReply(ReadResponse(xml), "VESK", "2026-12-12", 100);
}

// Fails on the first differing message and names its position and id.
testing::AssertionResult Same(const model::MessageList& a, const model::MessageList& b) {
  if (a.index != b.index || a.messages.size() != b.messages.size())
    return testing::AssertionFailure() << "different ids";
  for (size_t i = 0; i < a.messages.size(); ++i) {
    const model::Message &x = a.messages[i], &y = b.messages[i];
    if (x.id != y.id || x.params != y.params || x.deleted != y.deleted || x.dirty != y.dirty ||
        x.unread != y.unread || x.msgorder != y.msgorder)
      return testing::AssertionFailure() << "message " << i << " (" << y.id << ") differs";
  }
  return testing::AssertionSuccess();
}

// Replies of the usual shape are read in one pass into exactly the offers the general reader
// gives, whatever their texts, names and repetitions.
TEST(PlainOffers, GiveWhatTheGeneralReaderGives) {
  std::string usual = Member("id", Str("a1")) + Member("name", Str("support")) +
                      Member("offer", Str("Title")) + Member("url", Str("http://x/a1"));
  struct {
    const char* name;
    std::string xml;
    size_t offers;
  } cases[] = {
      {"usual", Reply(Item(usual) + Item(Member("id", Str("a2")))), 2},
      {"untyped and blank values",
       Reply(Item(Member("id", "a1") + Member("summary", "  \n ") + Member("kind", ""))), 1},
      {"entities and CDATA",
       Reply(Item(Member("id", Str("a&amp;1")) + Member("offer", Str("&lt;b&gt; caf&#233;")) +
                  Member("note", Str("<![CDATA[<i>x</i>]]>")))),
       1},
      {"names in any case", Reply(Item(Member("ID", Str("a1")) + Member("Name", Str("t")) +
                                       Member("OFFER", Str("T")) + Member("Url", Str("u")))),
       1},
      {"the later of repeated members",
       Reply(Item(Member("id", Str("a1")) + Member("url", Str("1")) + Member("url", Str("2")))), 1},
      {"an id offered twice", Reply(Item(usual) + Item(usual + Member("kind", Str("k")))), 1},
      {"an offer that has ended", Reply(Item(usual + Member("endtime", Str("1")))), 1},
      {"text around a typed value",
       Reply(Item(Member("id", "<string>a1</string>after") + Member("offer", "before" + Str("T")))), 1},
      {"an empty struct", Reply(Item("")), 1},
      {"no offers", Reply(""), 0},
      {"a value that is no array", "<methodResponse><params><param><value>x</value></param></params></methodResponse>", 0},
  };
  // Each reply must be accepted, give the expected number of offers, and match the general reader
  // field by field. An id offered twice counts once, and an empty struct still counts as one item.
  for (const auto& c : cases) {
    std::optional<model::MessageList> plain = ReadPlainOffers(c.xml, "VESK", "2026-12-12", 100);
    ASSERT_TRUE(plain) << c.name;
    EXPECT_EQ(plain->messages.size(), c.offers) << c.name;
    EXPECT_TRUE(Same(*plain, General(c.xml))) << c.name;
  }
}

// Anything else is left to the general reader, which knows every type, faults and errors.
TEST(PlainOffers, LeaveEveryOtherDocumentToTheGeneralReader) {
  std::string id = Member("id", Str("a1"));
  std::string shape =
      "<methodResponse><params><param><value><array><data>%</data></array></value></param></params>"
      "</methodResponse>";
  // Puts the items where "%" stands in the bare shape, for a document the Reply helper cannot
  // build.
  auto with = [&](const std::string& items) { return shape.substr(0, shape.find('%')) + items + shape.substr(shape.find('%') + 1); };
  struct {
    const char* name;
    std::string xml;
  } cases[] = {
      {"a number", Reply(Item(id + Member("endtime", "<int>5</int>")))},
      {"a boolean", Reply(Item(id + Member("flag", "<boolean>1</boolean>")))},
      {"a nested struct", Reply(Item(id + Member("data", "<struct></struct>")))},
      {"a nested array", Reply(Item(id + Member("fields", "<array><data></data></array>")))},
      {"an item that is no struct", Reply(Item(id) + "<value><string>x</string></value>")},
      {"two structs in one item", with("<value><struct></struct><struct></struct></value>")},
      {"a fault",
       "<methodResponse><fault><value><struct>" + Member("faultCode", "<int>4</int>") +
           Member("faultString", Str("busy")) + "</struct></value></fault></methodResponse>"},
      {"a second parameter", "<methodResponse><params><param><value><array><data></data></array></value>"
                             "</param><param><value>x</value></param></params></methodResponse>"},
      {"an unknown element", Reply(Item(id + Member("x", "<b>bold</b>")))},
      {"a value before its name", Reply(Item("<member><value>v</value><name>n</name></member>"))},
      {"a member without a value", Reply(Item("<member><name>n</name></member>"))},
      {"a string in a name", Reply(Item("<member><name><string>n</string></name><value>v</value></member>"))},
      {"two strings in a value", Reply(Item(Member("id", Str("a") + Str("b"))))},
      {"no value", "<methodResponse><params><param></param></params></methodResponse>"},
      {"another document", "<methodCall><params></params></methodCall>"},
      {"XML that is not well formed", Reply(Item(id)).substr(0, 120)},
      {"nothing", ""},
  };
  // Typed values other than strings, nested containers, faults, extra parameters, misplaced or
  // missing parts, other root elements, truncated XML and empty input each make the fast reader
  // return no value.
  for (const auto& c : cases) EXPECT_FALSE(ReadPlainOffers(c.xml, "VESK", "2026-12-12", 100)) << c.name;
}

}  // namespace
}  // namespace server
