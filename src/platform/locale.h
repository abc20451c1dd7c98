#pragma once

#include "platform/environment.h"

namespace qm::platform {

// Whether a program started with `environment` reads text as UTF-8: the locale its variables
// select for characters (LC_ALL, else LC_CTYPE, else LANG; none means "C") exists on this system
// and its character set is UTF-8. A locale that is named but not installed counts as "C", as it
// does for the program itself.
bool selects_utf8_locale(const Environment& environment);

}  // namespace qm::platform
