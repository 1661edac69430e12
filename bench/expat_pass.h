#pragma once
// The plain expat pass the reply readers are measured against: the document parsed with a start
// handler that only counts the elements and a character handler that does nothing, the least
// reading a reply can cost.
#include <expat.h>

#include <string_view>

// The number of elements in `xml`.
inline long ExpatPass(std::string_view xml) {
  long elements = 0;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &elements);
  XML_SetStartElementHandler(parser, [](void* data, const XML_Char*, const XML_Char**) {
    ++*static_cast<long*>(data);
  });
  XML_SetCharacterDataHandler(parser, [](void*, const XML_Char*, int) {});
  XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1);
  XML_ParserFree(parser);
  return elements;
}
