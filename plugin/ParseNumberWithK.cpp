/*
 * Reads typed numbers in which a k stands for the decimal point.
 */
#include "plugin/ParseNumberWithK.h"

#include <cstdlib>
#include <string>

#include "platform/iplug/IParam.h"

double ParseNumberWithK(const char* text) {
  if (!text) return 0.0;
  std::string copy(text);
  size_t k = copy.find('k');
  if (k == std::string::npos) k = copy.find('K');
  if (k == std::string::npos) return std::atof(copy.c_str());
  // "12k" becomes "12.", read as 12 and returned as 12000.
  copy[k] = '.';
  return std::atof(copy.c_str()) * 1000.0;
}

void InstallParseNumberWithK() { iplug::IParam::SetNumberParser(&ParseNumberWithK); }
