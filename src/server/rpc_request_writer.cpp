/*
 * Turns an RpcValue tree into an XML-RPC methodCall document through the xmlrpc-epi library.
 * ToLibrary converts each value recursively into a library value. WriteRequest attaches the
 * converted parameters to a request, sets compact UTF-8 output and renders the request to text.
 */
#include <xmlrpc-epi/xmlrpc.h>

#include "platform/text.h"
#include "server/rpc_xml.h"

namespace server {
namespace {

// Array items get no id and struct members get their name as id; types with no XML-RPC form (None,
// Empty, Mixed) become an empty library value.
XMLRPC_VALUE ToLibrary(const char* id, const RpcValue& value) {
  switch (value.Type()) {
    case RpcType::String: {
      // Stored text (registration fields above all) may hold bytes a server's XML parser rejects.
      std::string text = platform::ValidUtf8(value.Text(), true);
      return XMLRPC_CreateValueString(id, text.data(), static_cast<int>(text.size()));
    }
    case RpcType::Int:
      return XMLRPC_CreateValueInt(id, value.IntValue());
    case RpcType::Boolean:
      return XMLRPC_CreateValueBoolean(id, value.BoolValue());
    case RpcType::Double:
      return XMLRPC_CreateValueDouble(id, value.DoubleValue());
    case RpcType::DateTime:
      return XMLRPC_CreateValueDateTime_ISO8601(id, value.Text().c_str());
    case RpcType::Base64:
      return XMLRPC_CreateValueBase64(id, value.Text().data(), static_cast<int>(value.Text().size()));
    case RpcType::Array: {
      XMLRPC_VALUE vector = XMLRPC_CreateVector(id, xmlrpc_vector_array);
      for (const RpcValue& item : value.Items()) XMLRPC_AddValueToVector(vector, ToLibrary(nullptr, item));
      return vector;
    }
    case RpcType::Struct: {
      XMLRPC_VALUE vector = XMLRPC_CreateVector(id, xmlrpc_vector_struct);
      for (const auto& [name, member] : value.Members())
        XMLRPC_AddValueToVector(vector, ToLibrary(platform::ValidUtf8(name, true).c_str(), member));
      return vector;
    }
    default:
      return XMLRPC_CreateValueEmpty();
  }
}

}  // namespace

std::string WriteRequest(const std::string& methodName, const RpcValue& params) {
  XMLRPC_REQUEST request = XMLRPC_RequestNew();
  // Every failure, here or at rendering, yields an empty string, which RpcCall::Execute reports as
  // the cannot-create error.
  if (!request) return {};
  XMLRPC_RequestSetMethodName(request, methodName.c_str());
  XMLRPC_RequestSetRequestType(request, xmlrpc_request_call);
  STRUCT_XMLRPC_REQUEST_OUTPUT_OPTIONS options{};
  options.version = xmlrpc_version_1_0;
  options.xml_elem_opts.verbosity = xml_elem_no_white_space;
  options.xml_elem_opts.escaping = xml_elem_markup_escaping;
  options.xml_elem_opts.encoding = nullptr;  // no encoding declaration: the text is UTF-8
  XMLRPC_RequestSetOutputOptions(request, &options);
  XMLRPC_RequestSetData(request, ToLibrary(nullptr, params));
  int length = 0;
  char* xml = XMLRPC_REQUEST_ToXML(request, &length);
  std::string text = xml && length > 0 ? std::string(xml, static_cast<size_t>(length)) : std::string();
  if (xml) free(xml);
  // The 1 also releases the value tree attached by RequestSetData, so no library value outlives
  // the call.
  XMLRPC_RequestFree(request, 1);
  return text;
}

}  // namespace server
