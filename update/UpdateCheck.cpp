#include "update/UpdateCheck.h"

#include <curl/curl.h>

// The transfer bound starts at CURLOPT_PREREQFUNCTION, which libcurl offers from 7.80 on.
#if LIBCURL_VERSION_NUM < 0x075000
#error "libcurl 7.80 or newer is needed"
#endif

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>

std::atomic<bool> gAutoUpdateCheckDone{false};
std::atomic<bool> gUpdateAvailable{false};

const char kUpdateBuildName[] = Q3_UPDATE_BUILD_NAME;
const char kUpdateRunningVersion[] = Q3_UPDATE_RUNNING_VERSION;

namespace {

// Build names the version service knows otherwise. No other product is built from this code,
// and the service knows this plug-in by its build name, so the table has no rows.
constexpr std::span<const ProductNameException> kProductNameExceptions{};

// Length of the build suffix that the service does not know.
constexpr size_t kBuildSuffixLength = 5;

void CopyTerminated(char* destination, size_t destinationSize, const char* source, size_t length) {
  if (!destination || destinationSize == 0) return;
  if (length > destinationSize - 1) length = destinationSize - 1;
  if (length > 0) std::memcpy(destination, source, length);
  destination[length] = '\0';
}

// The C locale's white space, as sscanf skips it before a number.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// One "%d": optional blanks, optional sign, at least one digit. False when no number stands
// there or it does not fit a signed 32-bit integer.
bool ReadInteger(const char*& cursor, const char* end, int64_t* value) {
  while (cursor < end && IsBlank(*cursor)) ++cursor;
  bool negative = false;
  if (cursor < end && (*cursor == '+' || *cursor == '-')) {
    negative = *cursor == '-';
    ++cursor;
  }
  if (cursor >= end || !IsDigit(*cursor)) return false;
  constexpr int64_t kSaturation = int64_t{1} << 40;  // far beyond 32 bits, far below overflow
  int64_t magnitude = 0;
  while (cursor < end && IsDigit(*cursor)) {
    if (magnitude < kSaturation) magnitude = magnitude * 10 + (*cursor - '0');
    ++cursor;
  }
  const int64_t number = negative ? -magnitude : magnitude;
  if (number < std::numeric_limits<int32_t>::min() || number > std::numeric_limits<int32_t>::max())
    return false;
  *value = number;
  return true;
}

// Ends a transfer that runs longer than its bound after the connection stood, or that its
// caller cancels.
struct TransferBound {
  std::chrono::steady_clock::duration limit;
  const std::atomic<bool>* cancel = nullptr;
  bool connected = false;
  std::chrono::steady_clock::time_point connectedAt{};
};

// libcurl calls this once the connection (TLS included) stands, right before the request.
int MarkConnected(void* bound, char*, char*, int, int) {
  auto* transfer = static_cast<TransferBound*>(bound);
  transfer->connected = true;
  transfer->connectedAt = std::chrono::steady_clock::now();
  return CURL_PREREQFUNC_OK;
}

// libcurl's progress callback, called at least once a second even while nothing arrives.
int StopAfterTransferBound(void* bound, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto* transfer = static_cast<const TransferBound*>(bound);
  if (transfer->cancel && transfer->cancel->load()) return 1;
  if (!transfer->connected) return 0;  // the connect phase has its own time-out
  return std::chrono::steady_clock::now() - transfer->connectedAt > transfer->limit ? 1 : 0;
}

}  // namespace

void MapProductName(const char* buildName, char* serverName, size_t serverNameSize,
                    std::span<const ProductNameException> exceptions) {
  if (!buildName) buildName = "";
  const size_t buildLength = std::strlen(buildName);
  for (const ProductNameException& exception : exceptions) {
    if (std::strcmp(exception.buildName, buildName) != 0) continue;
    if (exception.serverName) {
      CopyTerminated(serverName, serverNameSize, exception.serverName,
                     std::strlen(exception.serverName));
    } else {
      const size_t keep =
          buildLength > kBuildSuffixLength ? buildLength - kBuildSuffixLength : buildLength;
      CopyTerminated(serverName, serverNameSize, buildName, keep);
    }
    return;
  }
  CopyTerminated(serverName, serverNameSize, buildName, buildLength);
}

void MapUpdateProductName(const char* buildName, char* serverName, size_t serverNameSize) {
  MapProductName(buildName, serverName, serverNameSize, kProductNameExceptions);
}

bool BuildUpdateCheckUrl(const char* baseUrl, const char* serverName, char* url, size_t urlSize) {
  if (!url || urlSize == 0) return false;
  const int length = std::snprintf(url, urlSize, "%s/versioncheck?productname=%s",
                                   baseUrl ? baseUrl : "", serverName ? serverName : "");
  if (length < 0 || static_cast<size_t>(length) >= urlSize) {
    url[0] = '\0';
    return false;
  }
  return true;
}

bool ParseVersionNumber(const char* text, size_t length, int32_t* version) {
  if (!text) return false;
  const char* cursor = text;
  const char* const end = text + length;
  int64_t major = 0, minor = 0, patch = 0;
  if (!ReadInteger(cursor, end, &major)) return false;
  if (cursor >= end || *cursor++ != '.') return false;
  if (!ReadInteger(cursor, end, &minor)) return false;
  if (cursor >= end || *cursor++ != '.') return false;
  if (!ReadInteger(cursor, end, &patch)) return false;
  const int64_t combined = major * 10000 + minor * 100 + patch;
  if (combined < std::numeric_limits<int32_t>::min() ||
      combined > std::numeric_limits<int32_t>::max())
    return false;
  if (version) *version = static_cast<int32_t>(combined);
  return true;
}

size_t CurlWriteToString(char* data, size_t size, size_t count, void* body) {
  auto* reply = static_cast<std::string*>(body);
  if (!reply || (size != 0 && count > std::numeric_limits<size_t>::max() / size)) return 0;
  const size_t bytes = size * count;
  if (bytes > kUpdateMaxReplyBytes - reply->size()) return 0;  // stops the transfer
  reply->append(data, bytes);
  return bytes;
}

UpdateCheckResult FetchLatestVersion(const char* currentVersion, const char* url, char* errorText,
                                     size_t errorTextSize, int32_t* errorCode,
                                     long transferTimeoutSeconds, const std::atomic<bool>* cancel) {
  curl_global_init(CURL_GLOBAL_ALL);
  UpdateCheckResult result = kUpdateUnknown;
  if (CURL* curl = curl_easy_init()) {
    std::string reply;
    reply.reserve(kUpdateMaxReplyBytes);  // the write callback then never allocates
    TransferBound bound{std::chrono::seconds(transferTimeoutSeconds), cancel};

    curl_easy_setopt(curl, CURLOPT_URL, url);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CurlWriteToString);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kUpdateConnectTimeoutSeconds);
    // Time-outs by signal would disturb the host's threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, MarkConnected);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &bound);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, StopAfterTransferBound);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &bound);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    const char* codeText = curl_easy_strerror(code);
    CopyTerminated(errorText, errorTextSize, codeText, std::strlen(codeText));
    if (errorCode) *errorCode = static_cast<int32_t>(code);

    int32_t server = 0;
    int32_t current = 0;
    if (code != CURLE_OK) {
      result = kUpdateServiceUnavailable;
    } else if (!ParseVersionNumber(reply.data(), reply.size(), &server)) {
      result = kUpdateProductNotFound;
    } else if (!ParseVersionNumber(currentVersion, currentVersion ? std::strlen(currentVersion) : 0,
                                   &current)) {
      result = kUpdateVersionError;  // the running version itself is no version number
    } else if (server == current) {
      result = kUpdateUpToDate;
    } else {
      result = server > current ? kUpdateAvailable : kUpdateOlderAvailable;
    }
    curl_easy_cleanup(curl);
  }
  curl_global_cleanup();
  return result;
}

const char* UpdateCheckMessage(int result) {
  switch (result) {
    case kUpdateServiceUnavailable: return "Service not available";
    case kUpdateProductNotFound: return "Product not found";
    case kUpdateVersionError: return "Product version number error";
    case kUpdateUpToDate: return "Plugin is up to date";
    case kUpdateAvailable: return "Plugin update is available";
    case kUpdateOlderAvailable: return "Older plugin version available";
    default: return "Unknown";
  }
}
