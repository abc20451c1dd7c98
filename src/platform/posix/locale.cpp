/*
 * Reports whether the locale the environment selects encodes text as UTF-8, checking the codeset
 * of that locale's character classes.
 */
#include "platform/locale.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

namespace qm::platform {

bool selects_utf8_locale(const Environment& environment) {
  std::string name;
  // The first non-empty variable wins: with LC_ALL empty and LANG set to "C.UTF-8", LANG is the
  // one checked.
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    auto value = environment.get(variable);
    if (value && !value->empty()) {
      name = *value;
      break;
    }
  }
  if (name.empty()) return false;
  locale_t locale = ::newlocale(LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return false;
  const bool utf8 = std::string_view(::nl_langinfo_l(CODESET, locale)) == "UTF-8";
  ::freelocale(locale);
  return utf8;
}

}  // namespace qm::platform
