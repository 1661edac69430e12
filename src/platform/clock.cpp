// Now() lives apart from the date parsing so programs that only need the clock (the launcher)
// do not pull in the regular-expression library.
#include <ctime>

#include "platform/date_time.h"

namespace platform {

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

}  // namespace platform
