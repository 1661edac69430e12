/*
 * Tests the XML-RPC codec on its own. WriteRequest turns a method name and an RpcValue array of
 * params into one compact document, and ReadResponse turns response text into an RpcValue tree.
 * The writing tests fix the exact bytes, including escaping and the replacement of bytes that XML
 * cannot carry, and one of them feeds its output back through the reader. The reading tests show
 * that any text the reader cannot use as a response becomes a value of type None rather than an
 * error.
 */
#include "server/rpc_xml.h"

#include <gtest/gtest.h>

namespace server {
namespace {

TEST(WriteRequest, IsCompactXmlRpcWithMarkupEscapedAndUtf8Kept) {
  RpcValue params = RpcValue::Array();
  // Append returns a reference to the stored element, so members added through info end up inside
  // params.
  RpcValue& info = params.Append(RpcValue::Struct());
  info.Add("ctry", RpcValue::String("US"));
  info.Add("note", RpcValue::String("a & b < c > d \"é\""));
  params.Append(RpcValue::String("Zürich"));
  params.Append(RpcValue::Int(-1));
  std::string xml = WriteRequest("registerNewClient", params);
  // Elements are written with no whitespace between them, params keep their order, and ints use
  // the int tag.
  EXPECT_EQ(xml,
            "<?xml version=\"1.0\"?>"
            "<methodCall><methodName>registerNewClient</methodName><params>"
            "<param><value><struct>"
            "<member><name>ctry</name><value><string>US</string></value></member>"
            "<member><name>note</name><value><string>a &#38; b &#60; c &#62; d &#34;é&#34;</string>"
            "</value></member>"
            "</struct></value></param>"
            "<param><value><string>Zürich</string></value></param>"
            "<param><value><int>-1</int></value></param>"
            "</params></methodCall>")
      << xml;
  // What is written reads back as the same values.
  EXPECT_EQ(ReadResponse("<methodResponse><params><param>" +
                         xml.substr(xml.find("<value><struct>"), xml.find("</param>") - xml.find("<value><struct>")) +
                         "</param></params></methodResponse>")
                .Find("note")
                ->Text(),
            "a & b < c > d \"é\"");
}

// Control bytes and bytes that are not valid UTF-8 are each replaced with the three-byte
// replacement character, in member names as well as in string values. So the two bad bytes after
// Aero become two replacements.
TEST(WriteRequest, TextThatIsNotXmlIsReplacedSoTheRequestParses) {
  RpcValue params = RpcValue::Array();
  RpcValue& record = params.Append(RpcValue::Struct());
  record.Add("MOD\x01L", RpcValue::String("Aero \xFC\x02"));
  std::string xml = WriteRequest("getOffersForRecords", params);
  EXPECT_NE(xml.find("<name>MOD\xEF\xBF\xBDL</name><value><string>Aero \xEF\xBF\xBD\xEF\xBF\xBD</string>"),
            std::string::npos)
      << xml;
}

// Same wrapper as in the call tests but without HTTP framing, because the reader takes the body
// directly.
std::string Reply(const std::string& value) {
  return "<?xml version=\"1.0\"?><methodResponse><params><param>" + value +
         "</param></params></methodResponse>";
}

// AsText gives scalars as text, and gives an empty string for base64, nil, array, struct and None.
// A value element with no type tag, or with no content, reads as a string.
TEST(ReadResponse, ReadsEveryValueType) {
  struct {
    std::string xml;
    RpcType type;
    std::string text;
  } cases[] = {
      {Reply("<value><string>a&amp;b &#233;</string></value>"), RpcType::String, "a&b é"},
      {Reply("<value>untyped</value>"), RpcType::String, "untyped"},
      {Reply("<value></value>"), RpcType::String, ""},
      {Reply("<value><i4>42</i4></value>"), RpcType::Int, "42"},
      {Reply("<value><int>-7</int></value>"), RpcType::Int, "-7"},
      {Reply("<value><boolean>1</boolean></value>"), RpcType::Boolean, "1"},
      {Reply("<value><boolean>0</boolean></value>"), RpcType::Boolean, "0"},
      {Reply("<value><double>1.5</double></value>"), RpcType::Double, "1.5"},
      {Reply("<value><dateTime.iso8601>20110307T10:00:00</dateTime.iso8601></value>"),
       RpcType::DateTime, "20110307T10:00:00"},
      {Reply("<value><base64>aGVsbG8=</base64></value>"), RpcType::Base64, ""},
      {Reply("<value><nil/></value>"), RpcType::Empty, ""},
      {Reply("<value><array><data></data></array></value>"), RpcType::Array, ""},
      {Reply("<value><struct></struct></value>"), RpcType::Struct, ""},
      {"<html><body>Service unavailable</body></html>", RpcType::None, ""},
      {"not xml at all", RpcType::None, ""},
      {"<methodResponse><params><param><value><string>cut", RpcType::None, ""},
      {"<methodResponse><params></params></methodResponse>", RpcType::None, ""},
      {"", RpcType::None, ""},
  };
  for (const auto& c : cases) {
    RpcValue value = ReadResponse(c.xml);
    EXPECT_EQ(value.Type(), c.type) << c.xml;
    EXPECT_EQ(value.AsText(), c.text) << c.xml;
  }
  // Base64 text broken by a newline still decodes. The decoded bytes come from Text, because
  // AsText leaves base64 empty.
  EXPECT_EQ(ReadResponse(Reply("<value><base64>aGVs\nbG8=</base64></value>")).Text(), "hello");
}

// Struct members keep the order of the reply, and Find looks a member up by name on whichever
// nested value it is called on.
TEST(ReadResponse, BuildsNestedStructsAndArraysInOrder) {
  RpcValue value = ReadResponse(Reply(
      "<value><array><data>"
      "<value><struct><member><name>mfgr</name><value>vesk</value></member>"
      "<member><name>topics</name><value><array><data>"
      "<value><struct><member><name>topic</name><value><string>News</string></value></member>"
      "<member><name>fields</name><value><array><data><value>MODL</value><value>SERN</value>"
      "</data></array></value></member></struct></value>"
      "</data></array></value></member></struct></value>"
      "<value><i4>3</i4></value>"
      "</data></array></value>"));
  ASSERT_EQ(value.Type(), RpcType::Array);
  ASSERT_EQ(value.Items().size(), 2u);
  const RpcValue& channel = value.Items()[0];
  EXPECT_EQ(channel.Members()[0].first, "mfgr");
  EXPECT_EQ(channel.Find("mfgr")->Text(), "vesk");
  const RpcValue& topic = channel.Find("topics")->Items()[0];
  EXPECT_EQ(topic.Find("topic")->Text(), "News");
  EXPECT_EQ(topic.Find("fields")->Items()[1].Text(), "SERN");
  EXPECT_EQ(value.Items()[1].IntValue(), 3);
}

TEST(ReadResponse, ReadsFaultsAndRefusesDeepNesting) {
  // A fault reads back as the plain struct inside the fault element, with the same Find access as
  // a result.
  RpcValue fault = ReadResponse(
      "<methodResponse><fault><value><struct>"
      "<member><name>faultCode</name><value><int>4</int></value></member>"
      "<member><name>faultString</name><value><string>x</string></value></member>"
      "</struct></value></fault></methodResponse>");
  ASSERT_EQ(fault.Type(), RpcType::Struct);
  EXPECT_EQ(fault.Find("faultCode")->IntValue(), 4);
  EXPECT_EQ(fault.Find("faultString")->Text(), "x");

  std::string deep;
  // Nesting arrays one level deeper than kMaxReplyDepth makes the whole reply unreadable: the
  // result is None, not a partial tree.
  for (int i = 0; i < kMaxReplyDepth + 1; ++i) deep += "<value><array><data>";
  for (int i = 0; i < kMaxReplyDepth + 1; ++i) deep += "</data></array></value>";
  EXPECT_EQ(ReadResponse(Reply(deep)).Type(), RpcType::None);
}

}  // namespace
}  // namespace server
