/*
 * Maps a host's application name to its number, and a number to its display name, through one
 * table expanded from Q3_HOST_ROWS. The number check runs at compile time, so a bad row stops the
 * build.
 */
#include "plugin/HostTable.h"

#include <cctype>
#include <cstring>

#include "plugin/Quelvarin3VST3.h"

namespace {

struct HostRow {
  EHost host;
  const char* displayName;
  const char* fragments[2];  // the second may be null
};

// A row with a single fragment leaves the second pointer null, which the lookup skips.
const HostRow kHostRows[] = {
#define Q3_HOST_ROW(name, number, display, ...) {name, display, {__VA_ARGS__}},
    Q3_HOST_ROWS(Q3_HOST_ROW)
#undef Q3_HOST_ROW
};

// Every host number from 1 up has exactly one row.
constexpr bool HostNumbersUnique() {
  constexpr int kNumbers[] = {
#define Q3_HOST_NUMBER(name, number, ...) number,
      Q3_HOST_ROWS(Q3_HOST_NUMBER)
#undef Q3_HOST_NUMBER
  };
  // The highest number allowed equals the row count, so a gap fails the check just as a duplicate
  // does.
  constexpr int kCount = static_cast<int>(sizeof(kNumbers) / sizeof(kNumbers[0]));
  for (int number = 1; number <= kCount; ++number) {
    int rows = 0;
    for (int n : kNumbers) rows += n == number ? 1 : 0;
    if (rows != 1) return false;
  }
  return true;
}
static_assert(HostNumbersUnique(), "host numbers 1..N, one row each");

}  // namespace

EHost LookUpHost(const char* hostName) {
  char lowered[256];
  size_t length = 0;
  if (hostName) {
    // Only the first 255 characters are kept, leaving room for the terminator. A null name becomes
    // an empty string and ends as kHostUnknown.
    for (; length < sizeof(lowered) - 1 && hostName[length] != '\0'; ++length)
      lowered[length] =
          static_cast<char>(std::tolower(static_cast<unsigned char>(hostName[length])));
  }
  lowered[length] = '\0';
  for (const HostRow& row : kHostRows)
    for (const char* fragment : row.fragments)
      if (fragment && std::strstr(lowered, fragment)) return row.host;
  return kHostUnknown;
}

const char* HostDisplayName(int host) {
  for (const HostRow& row : kHostRows)
    if (row.host == host) return row.displayName;
  return "Unknown";
}

// The framework's host identification, with this program's table.
int Quelvarin3VST3::IdentifyHost(const char* hostName) const { return LookUpHost(hostName); }
