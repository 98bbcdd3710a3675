#include "plugin/ParseNumberWithK.h"

#include <locale.h>
#include <stdlib.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/iplug/IParam.h"

namespace {

// U+2212 MINUS SIGN, as typography and some keyboard layouts write it.
constexpr const char kUnicodeMinus[] = "\xE2\x88\x92";

// The host's locale may read "," as the decimal point; typed values always use ".".
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// strtod of the whole text, C locale: false when no number starts it. "inf" and "nan" hold
// no digit, and a NaN is no number either: neither may put a value at an end of its range.
bool ReadNumber(const std::string& text, double& value) {
  const char* start = text.c_str();
  char* end = nullptr;
  const locale_t locale = CLocale();
  const double read = locale ? strtod_l(start, &end, locale) : strtod(start, &end);
  bool digit = false;
  for (const char* c = start; c < end && !digit; ++c)
    digit = std::isdigit(static_cast<unsigned char>(*c)) != 0;
  if (!digit || std::isnan(read)) return false;
  value = read;
  return true;
}

}  // namespace

bool ParseNumberWithK(const char* text, double& value) {
  if (!text) return false;
  std::string copy;
  for (const char* c = text; *c;) {
    if (std::strncmp(c, kUnicodeMinus, sizeof kUnicodeMinus - 1) == 0) {
      copy += '-';
      c += sizeof kUnicodeMinus - 1;
    } else {
      copy += *c++;
    }
  }
  size_t k = copy.find('k');
  if (k == std::string::npos) k = copy.find('K');
  if (k == std::string::npos) return ReadNumber(copy, value);
  copy[k] = '.';
  double thousands = 0.0;
  if (!ReadNumber(copy, thousands)) return false;
  value = thousands * 1000.0;
  return true;
}

void InstallParseNumberWithK() { iplug::IParam::SetNumberParser(&ParseNumberWithK); }
