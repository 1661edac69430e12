#pragma once
// Feeding a whole document through expat to a reader of its events: Start(name) for each opening
// tag, End() for each closing one and Text(text) for character data. Safe from any thread.
#include <expat.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <type_traits>

namespace server {

// True when `xml` is well-formed UTF-8 XML and every event went to `reader`. Expat reports its
// errors through the return value only; nothing reaches standard error.
template <typename Reader>
bool ReadXmlEvents(std::string_view xml, Reader& reader) {
  struct Free {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
  };
  std::unique_ptr<std::remove_pointer_t<XML_Parser>, Free> parser(XML_ParserCreate("UTF-8"));
  if (!parser || xml.size() > static_cast<size_t>(INT32_MAX)) return false;
  XML_SetUserData(parser.get(), &reader);
  XML_SetElementHandler(
      parser.get(),
      [](void* data, const XML_Char* name, const XML_Char**) { static_cast<Reader*>(data)->Start(name); },
      [](void* data, const XML_Char*) { static_cast<Reader*>(data)->End(); });
  XML_SetCharacterDataHandler(parser.get(), [](void* data, const XML_Char* text, int length) {
    static_cast<Reader*>(data)->Text(std::string_view(text, static_cast<size_t>(length)));
  });
  return XML_Parse(parser.get(), xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
}

}  // namespace server
