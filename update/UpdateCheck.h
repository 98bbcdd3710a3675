#pragma once
// The online version check: one GET asks the maker's version service for the newest version of
// the product and compares it with the running one.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

enum UpdateCheckResult {
  kUpdateUnknown = -1,            // no libcurl handle could be created
  kUpdateServiceUnavailable = 0,  // the transfer failed, timed out or was cut off
  kUpdateProductNotFound = 1,     // the reply does not begin with a version major.minor.patch
  kUpdateVersionError = 2,        // the running version itself is no version number
  kUpdateUpToDate = 3,
  kUpdateAvailable = 4,
  kUpdateOlderAvailable = 5
};

// Process-wide, shared by every instance of the module. Atomic because instances whose host
// offers no run loop are idled from their own timer threads.
extern std::atomic<bool> gAutoUpdateCheckDone;  // the automatic check has been started
extern std::atomic<bool> gUpdateAvailable;      // the latest check found a newer version

// Base address (scheme and host) of the maker's web site, a build setting.
extern const char kWebSiteBaseUrl[];
// The name and version the plug-in was built as.
extern const char kUpdateBuildName[];
extern const char kUpdateRunningVersion[];

constexpr long kUpdateConnectTimeoutSeconds = 25;
// Bound on the transfer once the connection stands, so a stalled reply cannot hold a check
// (and with it every later one) without end.
constexpr long kUpdateTransferTimeoutSeconds = 30;
// Bound on the reply body, so a broken or hostile server cannot make us hold unbounded memory.
constexpr size_t kUpdateMaxReplyBytes = 64 * 1024;
// Capacity of the request address, terminator included.
constexpr size_t kUpdateUrlSize = 1024;
// Capacity of libcurl's error text as a check keeps it, terminator included.
constexpr size_t kUpdateErrorTextSize = 1024;
constexpr const char* kUpdateMessageCaption = "Check for update";

// Where and how a check asks; the defaults are the build's. Tests point it at a local server.
struct UpdateService {
  const char* baseUrl = kWebSiteBaseUrl;
  long transferTimeoutSeconds = kUpdateTransferTimeoutSeconds;
};

// A build name the version service knows under another name.
struct ProductNameException {
  const char* buildName;
  // The name to send; null: send the build name without its last five characters (a build suffix).
  const char* serverName;
};

// Copies buildName, translated by the exception table, into serverName (always terminated,
// cut to serverNameSize - 1 characters). Names without an exception pass unchanged.
void MapUpdateProductName(const char* buildName, char* serverName, size_t serverNameSize);
void MapProductName(const char* buildName, char* serverName, size_t serverNameSize,
                    std::span<const ProductNameException> exceptions);

// baseUrl + "/versioncheck?productname=" + serverName (not URL-encoded) into url. False, with an
// empty url, when the address does not fit: a cut address would ask for the wrong thing.
bool BuildUpdateCheckUrl(const char* baseUrl, const char* serverName, char* url, size_t urlSize);

// Reads "%d.%d.%d" as sscanf would (blanks before each number skipped, tail ignored) and forms
// major * 10000 + minor * 100 + patch. False when fewer than three numbers are read, or when a
// number or the combined value does not fit a signed 32-bit integer.
bool ParseVersionNumber(const char* text, size_t length, int32_t* version);

// libcurl's write callback: appends size * count bytes at data to the std::string at body.
// Returns less than size * count (so libcurl stops with a write error) once the body would pass
// kUpdateMaxReplyBytes; the body never grows beyond it.
size_t CurlWriteToString(char* data, size_t size, size_t count, void* body);

// The transfer and the comparison with currentVersion ("3.0.27"). Stores libcurl's code in
// errorCode and its text in errorText (cut to errorTextSize) when a transfer was made. Blocks
// until the service answers or a bound passes; setting *cancel ends it within about a second
// (libcurl's progress interval while nothing arrives), as kUpdateServiceUnavailable.
UpdateCheckResult FetchLatestVersion(const char* currentVersion, const char* url, char* errorText,
                                     size_t errorTextSize, int32_t* errorCode,
                                     long transferTimeoutSeconds = kUpdateTransferTimeoutSeconds,
                                     const std::atomic<bool>* cancel = nullptr);

// The text the manual check shows for a result.
const char* UpdateCheckMessage(int result);
