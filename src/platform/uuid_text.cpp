/*
 * Generates a UUID with libuuid and returns its 36-character lower-case text.
 */
#include "platform/uuid_text.h"

#include <uuid/uuid.h>

namespace platform {

std::string NewUuidText() {
  uuid_t id;
  uuid_generate(id);
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

}  // namespace platform
