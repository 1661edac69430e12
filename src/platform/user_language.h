#pragma once
// The user's language for messages, chosen from the environment the way gettext chooses it.
#include <string>

namespace platform {

// The locale name of the messages category: the first of LC_ALL, LC_MESSAGES and LANG that is
// set and not empty; "" when none is.
std::string MessagesLocaleName();

// The language the user asks messages in, as gettext reads the environment: under the C locale
// ("C", "POSIX" or no locale named at all) it is that locale and LANGUAGE is ignored; otherwise
// the first non-empty entry of the colon-separated LANGUAGE list, else the locale name itself.
// The result is a locale name ("de", "pt_BR", "en_US.UTF-8", "C") or "".
std::string UserMessageLanguage();

}  // namespace platform
