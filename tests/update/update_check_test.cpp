// The online version check against a local version service on 127.0.0.1.

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/igraphics/IGraphicsEditorDelegate.h"
#include "platform/igraphics/IGraphicsLinux.h"
#include "platform/os/MessageBox.h"
#include "presets/IMPlugPaths.h"
#include "tests/update/local_servers.h"
#include "update/BackgroundCheck.h"
#include "update/UpdateCheck.h"
#include "update/UpdateMessageBox.h"
#include "update/UpdateRequests.h"

namespace {

using updatetest::HexEncode;

// Major, minor and patch combine as major * 10000 + minor * 100 + patch, so this text stands for
// 30027, and a reply counts as newer from 30028 on.
constexpr const char* kRunning = "3.0.27";

// The state the test leaves behind for the next: flags at load, the default message box.
void ResetProcessState() {
  // Both flags are process-wide. If one test left this one true, an automatic check in the next
  // would return without sending its request.
  gAutoUpdateCheckDone = false;
  gUpdateAvailable = false;
  // The fixtures install handlers that capture their own this, so a handler left in place would
  // point at a destroyed test object.
  iplug::SetPlatformMessageBoxHandler(nullptr);
}

// One folder and one server serve a whole suite, since starting a server for each test would be
// slow. The static members are shared with the derived fixture, but gtest runs the suite set-up
// and tear-down for each suite, so each gets a fresh pair.
class VersionServiceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("no_proxy", "127.0.0.1", 1);  // a proxy of the environment must not see local requests
    // The folder comes first because the server is started on its path; the tear-down goes in the
    // opposite order.
    sFolder = std::make_unique<q3test::TempFolder>();
    sServer = std::make_unique<updatetest::VersionServer>();
    ASSERT_TRUE(sServer->Start(sFolder->Path())) << "the local version service did not start";
  }
  static void TearDownTestSuite() {
    sServer.reset();
    sFolder.reset();
  }
  void SetUp() override {
    ResetProcessState();
    // Taking the requests also empties the server's record, so the counts a test makes start from
    // zero.
    sServer->TakeRequests();
  }
  void TearDown() override { ResetProcessState(); }

  // A base address under which the service answers every request with body.
  static std::string BaseReplying(const std::string& body) {
    // Hex lets a body with blanks, line breaks, slashes or markup travel inside a URL path. An
    // empty body leaves an empty segment, as in /reply//versioncheck.
    return sServer->Origin() + "/reply/" + HexEncode(body);
  }
  static std::string UrlReplying(const std::string& body) {
    // The same path and query that BuildUpdateCheckUrl appends, written out here because
    // FetchLatestVersion takes a finished address.
    return BaseReplying(body) + "/versioncheck?productname=Quelvarin3";
  }

  // The outcome of one fetch, kept past the call. The text is a std::string so that EXPECT_EQ
  // against libcurl's char pointer compares characters and not addresses.
  struct Fetch {
    UpdateCheckResult result;
    int32_t errorCode;
    std::string errorText;
  };
  static Fetch FetchFrom(const std::string& url,
                         long transferSeconds = kUpdateTransferTimeoutSeconds) {
    // Start values that no expected outcome has: a fetch that forgot to fill in the text or the
    // code would fail the comparisons that follow.
    char errorText[1024] = "untouched";
    int32_t errorCode = -1;
    const UpdateCheckResult result = FetchLatestVersion(
        kRunning, url.c_str(), errorText, sizeof errorText, &errorCode, transferSeconds);
    return {result, errorCode, errorText};
  }

  static std::unique_ptr<q3test::TempFolder> sFolder;
  static std::unique_ptr<updatetest::VersionServer> sServer;
};

std::unique_ptr<q3test::TempFolder> VersionServiceTest::sFolder;
std::unique_ptr<updatetest::VersionServer> VersionServiceTest::sServer;

TEST_F(VersionServiceTest, ReplyIsComparedWithTheRunningVersion) {
  struct Case {
    const char* reply;
    UpdateCheckResult expected;
  };
  // The expected values follow from the combined number: "3.0.100" gives 30100 and "3.1.0" the
  // same, both above 30027; "2.99.99" gives 29999, below it; "-3.0.27" gives -30000 + 27 = -29973,
  // readable and older. "300000.0.0" would need 3000000000, more than the largest 32-bit value,
  // 2147483647.
  const Case cases[] = {
      {"3.0.27", kUpdateUpToDate},
      {"3.0.27\n", kUpdateUpToDate},
      {"3.0.28", kUpdateAvailable},
      {"3.1.0", kUpdateAvailable},
      {"3.0.100", kUpdateAvailable},  // 30100: the patch carries into the minor place
      {"3.0.26", kUpdateOlderAvailable},
      {"2.99.99", kUpdateOlderAvailable},
      {" 3.0.30 and further text", kUpdateAvailable},  // leading blank skipped, tail ignored
      {"3. 0.\t30", kUpdateAvailable},                 // blanks before each number, as %d skips
      {"3.1", kUpdateProductNotFound},
      {"3 .0.27", kUpdateProductNotFound},  // a blank is no dot
      {"", kUpdateProductNotFound},
      {"<!DOCTYPE html><html><body>3.0.28</body></html>", kUpdateProductNotFound},
      {"v3.0.28", kUpdateProductNotFound},
      {"99999999999.0.0", kUpdateProductNotFound},  // no 32-bit number
      {"300000.0.0", kUpdateProductNotFound},       // the combined number overflows 32 bits
      {"-3.0.27", kUpdateOlderAvailable},
  };
  for (const Case& c : cases) {
    const Fetch fetch = FetchFrom(UrlReplying(c.reply));
    EXPECT_EQ(fetch.result, c.expected) << "reply \"" << c.reply << "\"";
    // The error code tells about the transfer and not about the text that came, so even an
    // unreadable reply leaves CURLE_OK and its text here.
    EXPECT_EQ(fetch.errorCode, CURLE_OK) << c.reply;
    EXPECT_EQ(fetch.errorText, curl_easy_strerror(CURLE_OK)) << c.reply;
  }
}

// The verdict rests on the body alone. An error page fails because it does not begin with a
// number, while a 404 whose body is a newer version still counts as an available update.
TEST_F(VersionServiceTest, HttpStatusIsNotExamined) {
  const std::string notFoundPage =
      "<html><head><title>404 Not Found</title></head><body>Not Found</body></html>";
  EXPECT_EQ(FetchFrom(sServer->Origin() + "/status404/" + HexEncode(notFoundPage)).result,
            kUpdateProductNotFound);
  EXPECT_EQ(FetchFrom(sServer->Origin() + "/status404/" + HexEncode("3.0.28")).result,
            kUpdateAvailable);
}

TEST_F(VersionServiceTest, NoServerListeningIsServiceNotAvailable) {
  const int port = updatetest::UnusedPort();
  ASSERT_GT(port, 0);
  const Fetch fetch = FetchFrom("http://127.0.0.1:" + std::to_string(port) + "/versioncheck");
  EXPECT_EQ(fetch.result, kUpdateServiceUnavailable);
  // A refused connection is reported with libcurl's own code and text, while the result stays the
  // general "unavailable" that a time-out or an oversized reply gives too.
  EXPECT_EQ(fetch.errorCode, CURLE_COULDNT_CONNECT);
  EXPECT_EQ(fetch.errorText, curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST_F(VersionServiceTest, ServerThatNeverAnswersIsCutOffByTheTransferBound) {
  updatetest::SilentListener listener;
  ASSERT_GT(listener.Port(), 0);
  // A steady clock, so that an adjustment of the system time during the wait cannot distort the
  // measured duration.
  const auto start = std::chrono::steady_clock::now();
  const Fetch fetch =
      FetchFrom("http://127.0.0.1:" + std::to_string(listener.Port()) + "/versioncheck", 1);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(fetch.result, kUpdateServiceUnavailable);
  // The time bound shows up as an abort by a callback, not as libcurl's CURLE_OPERATION_TIMEDOUT.
  // Code that tells the causes apart must look for this value.
  EXPECT_EQ(fetch.errorCode, CURLE_ABORTED_BY_CALLBACK);
  EXPECT_EQ(fetch.errorText, curl_easy_strerror(CURLE_ABORTED_BY_CALLBACK));
  // The lower limit shows that the whole second was waited out rather than the transfer failing
  // early; the upper one leaves room for a slow machine.
  EXPECT_GE(seconds, 1.0);
  EXPECT_LT(seconds, 10.0);
}

TEST_F(VersionServiceTest, ReplyBodyIsBoundedTo64KiB) {
  const std::string origin = sServer->Origin();
  const Fetch endless = FetchFrom(origin + "/endless/versioncheck");
  EXPECT_EQ(endless.result, kUpdateServiceUnavailable);
  // libcurl reports a write error when the write callback takes fewer bytes than it was offered,
  // which is how CurlWriteToString refuses a body.
  EXPECT_EQ(endless.errorCode, CURLE_WRITE_ERROR);

  const std::string version = HexEncode("3.0.28");
  // The bound is inclusive: 64 * 1024 = 65536 bytes are accepted, and a single byte more fails the
  // whole transfer, although the version itself would have been readable.
  EXPECT_EQ(FetchFrom(origin + "/padded/65536/" + version).result, kUpdateAvailable);
  const Fetch tooLong = FetchFrom(origin + "/padded/65537/" + version);
  EXPECT_EQ(tooLong.result, kUpdateServiceUnavailable);
  EXPECT_EQ(tooLong.errorCode, CURLE_WRITE_ERROR);
}

TEST(CurlWriteToString, AppendsUntilTheBodyWouldPassTheBound) {
  std::string body;
  std::string chunk(1000, 'a');
  size_t appended = 0;
  // The loop ends at the first chunk that is not taken whole. After 65 chunks the body holds 65000
  // bytes; the 66th would make 66000, above 65536, and is refused entirely rather than in part.
  while (CurlWriteToString(chunk.data(), 1, chunk.size(), &body) == chunk.size())
    appended += chunk.size();
  EXPECT_EQ(appended, 65000u);
  EXPECT_EQ(body.size(), 65000u);  // the refused chunk left nothing behind
  // 65536 - 65000 = 536 bytes, which fill the body exactly to the bound and are still accepted.
  std::string rest(kUpdateMaxReplyBytes - body.size(), 'b');
  EXPECT_EQ(CurlWriteToString(rest.data(), 1, rest.size(), &body), rest.size());
  EXPECT_EQ(body.size(), kUpdateMaxReplyBytes);
  char one = 'c';
  // With the body full, one byte is already too much, and a return of 0 for an offered byte makes
  // libcurl stop the transfer.
  EXPECT_EQ(CurlWriteToString(&one, 1, 1, &body), 0u);
  EXPECT_EQ(body.size(), kUpdateMaxReplyBytes);
  // A size * count that overflows is refused, not wrapped around.
  std::string empty;
  // 2^40 * 2^40 is 2^80, which no 64-bit size_t can hold. There is one byte behind the pointer, so
  // the call has to return before it reads by either argument.
  EXPECT_EQ(CurlWriteToString(&one, size_t{1} << 40, size_t{1} << 40, &empty), 0u);
  EXPECT_TRUE(empty.empty());
}

// This test stands outside the fixture because it needs a server with its own certificate, so it
// sets the proxy exception itself.
TEST(HttpsPeerVerification, SelfSignedCertificateIsServiceNotAvailable) {
  setenv("no_proxy", "127.0.0.1", 1);
  q3test::TempFolder folder;
  const std::string cert = folder.Path() + "/cert.pem";
  const std::string key = folder.Path() + "/key.pem";
  // The certificate names the address as an IP subject alternative name, which the trusting client
  // below needs to match the host. The key has no passphrase, so the server can load it
  // unattended. The test needs the openssl command on the machine.
  ASSERT_TRUE(updatetest::RunQuietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                      "-keyout", key, "-out", cert, "-days", "2", "-subj",
                                      "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}));
  updatetest::VersionServer server;
  ASSERT_TRUE(server.Start(folder.Path(), cert, key));
  // The reply is a newer version than the running one: if the certificate were accepted, the
  // result would be kUpdateAvailable and the refusal could not be mistaken for something else.
  const std::string url = server.Origin(true) + "/reply/" + HexEncode("3.0.28") + "/versioncheck";

  // The server does answer a client that trusts its certificate ...
  CURL* trusting = curl_easy_init();
  ASSERT_NE(trusting, nullptr);
  std::string body;
  curl_easy_setopt(trusting, CURLOPT_URL, url.c_str());
  // A self-signed certificate is its own issuer, so naming it as the authority is enough for this
  // client to verify the server. This rules out a broken server as the cause of the failure
  // checked further down.
  curl_easy_setopt(trusting, CURLOPT_CAINFO, cert.c_str());
  curl_easy_setopt(trusting, CURLOPT_WRITEFUNCTION, CurlWriteToString);
  curl_easy_setopt(trusting, CURLOPT_WRITEDATA, &body);
  EXPECT_EQ(curl_easy_perform(trusting), CURLE_OK);
  curl_easy_cleanup(trusting);
  EXPECT_EQ(body, "3.0.28");

  // ... and the version check, which verifies the peer against the system's authorities, refuses
  // it.
  char errorText[1024] = {};
  int32_t errorCode = -1;
  EXPECT_EQ(FetchLatestVersion(kRunning, url.c_str(), errorText, sizeof errorText, &errorCode),
            kUpdateServiceUnavailable);
  // The code pins the cause: the connection was made and the certificate turned down, where an
  // unreachable server would give CURLE_COULDNT_CONNECT.
  EXPECT_EQ(errorCode, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_STREQ(errorText, curl_easy_strerror(CURLE_PEER_FAILED_VERIFICATION));
}

TEST(ParseVersionNumber, FormsMajorMinorPatchInOneNumber) {
  struct Case {
    const char* text;
    bool readable;
    int32_t version;
  };
  // Each part may carry a sign: "3.-1.5" is 30000 - 100 + 5 = 29905. "214748.36.47" is 2147480000
  // + 3600 + 47 = 2147483647, the largest 32-bit value, and a patch of 48 is one too many.
  // "2147483648.0.0" already fails on its first number. A part without digits makes the whole text
  // unreadable.
  const Case cases[] = {
      {"3.0.27", true, 30027},    {"3.0.100", true, 30100},     {"3.1.0", true, 30100},
      {"+3.0.27", true, 30027},   {"3.-1.5", true, 29905},      {"214748.36.47", true, 2147483647},
      {"214748.36.48", false, 0}, {"2147483648.0.0", false, 0}, {"3.0.", false, 0},
      {"3.0.+", false, 0},        {"3..27", false, 0},          {"", false, 0},
  };
  for (const Case& c : cases) {
    int32_t version = -7;
    EXPECT_EQ(ParseVersionNumber(c.text, std::strlen(c.text), &version), c.readable) << c.text;
    // The output is compared just for readable texts; what it holds after a failure is left open,
    // so callers must look at the return value first.
    if (c.readable) {
      EXPECT_EQ(version, c.version) << c.text;
    }
  }
  // A number cut by the end of the bytes stops there, as at a terminator.
  int32_t version = 0;
  // Six bytes cover "3.0.27"; reading on to the terminator would give 30000 + 2745 = 32745.
  EXPECT_TRUE(ParseVersionNumber("3.0.2745", 6, &version));
  EXPECT_EQ(version, 30027);
  // Four bytes leave "3.0.", which lacks the patch number.
  EXPECT_FALSE(ParseVersionNumber("3.0.27", 4, &version));
}

TEST(BuildUpdateCheckUrl, PutsTheNameInUnchanged) {
  char url[kUpdateUrlSize];
  ASSERT_TRUE(BuildUpdateCheckUrl("https://updates.invalid", "Quelvarin3", url, sizeof url));
  EXPECT_STREQ(url, "https://updates.invalid/versioncheck?productname=Quelvarin3");
  ASSERT_TRUE(BuildUpdateCheckUrl("https://example.invalid", "A B&c", url, sizeof url));
  EXPECT_STREQ(url, "https://example.invalid/versioncheck?productname=A B&c");

  // An address that would not fit is refused rather than cut.
  const std::string longBase = "https://" + std::string(kUpdateUrlSize, 'h');
  EXPECT_FALSE(BuildUpdateCheckUrl(longBase.c_str(), "Quelvarin3", url, sizeof url));
  // A refusal empties the buffer, which still held the address built before, so a caller that
  // missed the false return would not find the old address in it.
  EXPECT_STREQ(url, "");
  // The length is chosen so that base, path and the one-letter name fill kUpdateUrlSize - 1
  // characters, leaving exactly one byte for the terminator: the longest address that fits.
  const std::string exactBase(kUpdateUrlSize - 1 - std::strlen("/versioncheck?productname=Q"), 'h');
  EXPECT_TRUE(BuildUpdateCheckUrl(exactBase.c_str(), "Q", url, sizeof url));
  EXPECT_EQ(std::strlen(url), kUpdateUrlSize - 1);
}

TEST(MapUpdateProductName, ThisPluginPassesUnchanged) {
  char name[128];
  MapUpdateProductName("Quelvarin3", name, sizeof name);
  EXPECT_STREQ(name, "Quelvarin3");
  // The tests below rely on these two constants: RunManualUpdateCheck and RunAutomaticUpdateCheck
  // take neither a name nor a version, yet the requests and results are checked against this name
  // and 3.0.27. When the version changes, kRunning and the replies in the tables have to follow.
  EXPECT_STREQ(kUpdateBuildName, "Quelvarin3");
  EXPECT_STREQ(kUpdateRunningVersion, "3.0.27");
}

TEST(MapProductName, ExceptionsReplaceOrDropTheBuildSuffix) {
  // An entry with a second name replaces the build name by it; one with nullptr drops the suffix,
  // so "ToolXBeta1" becomes "ToolX", while "Tiny" has none to lose and stays whole. The match is
  // on the full name, so "OldNameX" passes unchanged.
  const ProductNameException exceptions[] = {
      {"OldName", "NewName"},
      {"ToolXBeta1", nullptr},
      {"Tiny", nullptr},
  };
  struct Case {
    const char* build;
    const char* expected;
  };
  const Case cases[] = {
      {"OldName", "NewName"},   {"ToolXBeta1", "ToolX"}, {"Tiny", "Tiny"},
      {"OldNameX", "OldNameX"}, {"Other", "Other"},      {"", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the case with the empty name shows that the buffer is really
    // written.
    char name[64] = "garbage";
    MapProductName(c.build, name, sizeof name, exceptions);
    EXPECT_STREQ(name, c.expected) << c.build;
  }
  char small[5];
  MapProductName("Quelvarin3", small, sizeof small, exceptions);
  EXPECT_STREQ(small, "Quel");  // cut, and always terminated
}

TEST(UpdateCheckMessage, CodesWithoutAReachablePath) {
  EXPECT_STREQ(UpdateCheckMessage(kUpdateUnknown), "Unknown");
  EXPECT_STREQ(UpdateCheckMessage(kUpdateVersionError), "Product version number error");
  // A number without a message of its own gets the text of kUpdateUnknown and not a null pointer,
  // so the result can go straight into a message box.
  EXPECT_STREQ(UpdateCheckMessage(6), "Unknown");
  EXPECT_STREQ(UpdateCheckMessage(-2), "Unknown");
}

// What the platform's message box was asked to show.
struct ShownBox {
  // Copies, because the pointers the handler receives need not stay valid after its call.
  std::string text;
  std::string caption;
  iplug::EMsgBoxType type;
};

// The plug-in's editor side: opening the window makes a real graphics object.
class TestEditorDelegate : public iplug::IGEditorDelegate, public IUpdateMessageBox {
 public:
  TestEditorDelegate() : IGEditorDelegate(0) {
    // The graphics object is made when the window opens, not here. Until a test calls OpenEditor
    // there is no UI, and ShowUpdateMessage does nothing. The function captures this, so a
    // delegate must stay at its address.
    mMakeGraphicsFunc = [this] { return new iplug::igraphics::IGraphicsLinux(*this, 624, 500); };
  }
  void SendParameterValueFromUI(int, double, bool) override {}
  // As the plug-in shows them: in the open editor's message box.
  void ShowUpdateMessage(const char* text, const char* caption) override {
    if (iplug::igraphics::IGraphics* ui = GetUI())
      ui->ShowMessageBox(text, caption, iplug::kMB_OK, nullptr);
  }
};

// Fixture for whole checks. CheckForUpdate starts a transfer in the background; FinishUpdateCheck,
// called on the test's own thread, collects it, sets gUpdateAvailable, fills the error fields of
// the paths object that asked and shows a manual check's message through its mPlug. A test
// therefore has to call FinishCheck before it looks at a result.
class UpdateChecksTest : public VersionServiceTest {
 protected:
  void SetUp() override {
    // The base goes first because it removes the message box handler; in the other order it would
    // remove the recording one set next.
    VersionServiceTest::SetUp();
    iplug::SetPlatformMessageBoxHandler(
        [this](const char* text, const char* caption, iplug::EMsgBoxType type) {
          mShown.push_back({text, caption, type});
          return iplug::kOK;
        });
    mPaths.mPlug = &mDelegate;
    // Recognisable leftovers: a test can tell whether a check has written to this object or left
    // it alone.
    std::snprintf(mPaths.mErrorText, sizeof mPaths.mErrorText, "stale text");
    mPaths.mErrorCode = 12345;
  }
  void TearDown() override {
    StopBackgroundUpdateCheck();  // a failed case must not leave its check to the next
    VersionServiceTest::TearDown();
  }
  void OpenEditor() { ASSERT_NE(mDelegate.OpenWindow(nullptr), nullptr); }

  // Collects the running check for paths as the idle handler's later ticks do. A hang guard,
  // far beyond a local reply.
  static void FinishCheck(IMPlugPaths& paths) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (BackgroundUpdateCheckBusy() && std::chrono::steady_clock::now() < deadline) {
      // The loop relies on a check counting as busy until it is collected. If busy ended with the
      // transfer, the loop could leave before the result had reached paths.
      FinishUpdateCheck(paths);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A fatal assertion in a helper ends just the helper, and the calling test goes on with its
    // next line.
    ASSERT_FALSE(BackgroundUpdateCheckBusy()) << "the check did not end";
  }
  void FinishCheck() { FinishCheck(mPaths); }

  // UpdateService holds a bare pointer to the address, so the caller supplies the string and must
  // keep it alive and unchanged for as long as it uses the service.
  static UpdateService ServiceReplying(const std::string& body, std::string& base) {
    base = BaseReplying(body);
    return UpdateService{base.c_str(), kUpdateTransferTimeoutSeconds};
  }

  // Declared before mPaths, whose mPlug points at it, and so destroyed after it.
  TestEditorDelegate mDelegate;
  IMPlugPaths mPaths;
  std::vector<ShownBox> mShown;
};

TEST_F(UpdateChecksTest, ManualCheckShowsTheResultWithItsCaption) {
  OpenEditor();
  struct Case {
    std::string reply;
    const char* message;
    bool available;
  };
  const Case cases[] = {
      {"3.0.27", "Plugin is up to date", false},
      {"3.0.28", "Plugin update is available", true},
      {"3.0.26", "Older plugin version available", false},
      {"<html>Not Found</html>", "Product not found", false},
  };
  for (const Case& c : cases) {
    // The boxes of earlier cases go, so that the count of one below belongs to this case.
    mShown.clear();
    std::string base;
    const UpdateService service = ServiceReplying(c.reply, base);
    EXPECT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, service));
    FinishCheck();
    EXPECT_EQ(gUpdateAvailable, c.available) << c.reply;
    ASSERT_EQ(mShown.size(), 1u) << c.reply;
    EXPECT_EQ(mShown[0].text, c.message);
    EXPECT_EQ(mShown[0].caption, "Check for update");
    EXPECT_EQ(mShown[0].type, iplug::kMB_OK);
    EXPECT_EQ(mPaths.mErrorCode, CURLE_OK);
    EXPECT_STREQ(mPaths.mErrorText, curl_easy_strerror(CURLE_OK));
  }
  // The request carried the product name unchanged.
  const std::vector<std::string> requests = sServer->TakeRequests();
  // One request for each of the four cases, recorded in the order sent and without scheme, host
  // and port.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests.back(), "/reply/" + HexEncode("<html>Not Found</html>") +
                                 "/versioncheck?productname=Quelvarin3");
}

TEST_F(UpdateChecksTest, ManualCheckWithoutServiceKeepsLibcurlsText) {
  OpenEditor();
  const std::string base = "http://127.0.0.1:" + std::to_string(updatetest::UnusedPort());
  // Set beforehand, since a flag that was already false could not show that the failed check
  // clears it.
  gUpdateAvailable = true;
  EXPECT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, UpdateService{base.c_str(), 30}));
  FinishCheck();
  EXPECT_FALSE(gUpdateAvailable);
  ASSERT_EQ(mShown.size(), 1u);
  EXPECT_EQ(mShown[0].text, "Service not available");
  EXPECT_EQ(mPaths.mErrorCode, CURLE_COULDNT_CONNECT);
  EXPECT_STREQ(mPaths.mErrorText, curl_easy_strerror(CURLE_COULDNT_CONNECT));
}

TEST_F(UpdateChecksTest, ManualCheckWithoutEditorShowsNothing) {
  std::string base;
  EXPECT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, ServiceReplying("3.0.28", base)));
  FinishCheck();
  // The flag does not depend on the message: without an open editor the result is still recorded.
  EXPECT_TRUE(gUpdateAvailable);
  EXPECT_TRUE(mShown.empty());
  // An instance without a plug-in pointer may ask as well. The flag is reset first, so that the
  // second check has to set it by itself.
  mPaths.mPlug = nullptr;
  gUpdateAvailable = false;
  EXPECT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, ServiceReplying("3.0.28", base)));
  FinishCheck();
  EXPECT_TRUE(gUpdateAvailable);
  EXPECT_TRUE(mShown.empty());
  EXPECT_EQ(sServer->TakeRequests().size(), 2u);
}

TEST_F(UpdateChecksTest, AddressThatDoesNotFitSendsNothing) {
  OpenEditor();
  // The zeros alone are as long as the whole address buffer, so BuildUpdateCheckUrl must refuse.
  const std::string base = sServer->Origin() + "/reply/" + std::string(kUpdateUrlSize, '0');
  gUpdateAvailable = true;
  // True means that the request was dealt with, not that a transfer began; false is kept for a
  // check that has to wait for another.
  EXPECT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, UpdateService{base.c_str(), 30}));
  EXPECT_FALSE(BackgroundUpdateCheckBusy());  // answered at once
  EXPECT_FALSE(gUpdateAvailable);
  ASSERT_EQ(mShown.size(), 1u);
  EXPECT_EQ(mShown[0].text, "Service not available");
  EXPECT_EQ(mPaths.mErrorCode, -1);  // no transfer took place
  EXPECT_STREQ(mPaths.mErrorText, "");
  EXPECT_TRUE(sServer->TakeRequests().empty());
}

TEST_F(UpdateChecksTest, RunningVersionThatIsNoVersionIsAVersionError) {
  OpenEditor();
  std::string base;
  // "3.0" lacks the patch part and cannot be read, so the readable reply has nothing to be
  // compared with.
  EXPECT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", "3.0", ServiceReplying("3.0.28", base)));
  FinishCheck();
  EXPECT_FALSE(gUpdateAvailable);
  ASSERT_EQ(mShown.size(), 1u);
  EXPECT_EQ(mShown[0].text, "Product version number error");
}

TEST_F(UpdateChecksTest, ManualCheckOverwritesTheUpdateFlag) {
  OpenEditor();
  std::string base;
  const UpdateService available = ServiceReplying("3.0.28", base);
  EXPECT_TRUE(RunManualUpdateCheck(mPaths, available));
  FinishCheck();
  EXPECT_TRUE(gUpdateAvailable);
  // A second string, because the first service still points into base.
  std::string base2;
  EXPECT_TRUE(RunManualUpdateCheck(mPaths, ServiceReplying("3.0.27", base2)));
  FinishCheck();
  EXPECT_FALSE(gUpdateAvailable);
  ASSERT_EQ(mShown.size(), 2u);
  EXPECT_EQ(mShown[0].text, "Plugin update is available");
  EXPECT_EQ(mShown[1].text, "Plugin is up to date");
  // The manual check runs whatever the automatic one did, and leaves its flag alone.
  EXPECT_FALSE(gAutoUpdateCheckDone);
  const std::vector<std::string> requests = sServer->TakeRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], "/reply/" + HexEncode("3.0.27") + "/versioncheck?productname=Quelvarin3");
}

TEST_F(UpdateChecksTest, AutomaticCheckRunsOncePerProcessAndShowsNothing) {
  OpenEditor();
  std::string base;
  const UpdateService available = ServiceReplying("3.0.28", base);

  // "Online Update Check" off: nothing is asked, and a later tick may still check.
  RunAutomaticUpdateCheck(mPaths, 0.0, available);
  EXPECT_FALSE(gAutoUpdateCheckDone);
  EXPECT_TRUE(sServer->TakeRequests().empty());

  RunAutomaticUpdateCheck(mPaths, 1.0, available);
  // The mark is set when the check starts, before any result is in; otherwise the idle ticks
  // during the transfer could count as a first check again.
  EXPECT_TRUE(gAutoUpdateCheckDone);
  FinishCheck();
  EXPECT_TRUE(gUpdateAvailable);
  EXPECT_EQ(mPaths.mErrorCode, CURLE_OK);
  const std::vector<std::string> requests = sServer->TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], "/reply/" + HexEncode("3.0.28") + "/versioncheck?productname=Quelvarin3");

  // A second instance in the same process does not ask again.
  TestEditorDelegate otherDelegate;
  IMPlugPaths otherPaths;
  otherPaths.mPlug = &otherDelegate;
  RunAutomaticUpdateCheck(otherPaths, 1.0, available);
  RunAutomaticUpdateCheck(mPaths, 1.0, available);
  EXPECT_FALSE(BackgroundUpdateCheckBusy());
  EXPECT_TRUE(sServer->TakeRequests().empty());
  // A check that is skipped leaves the earlier result standing, unlike one that runs and fails.
  EXPECT_TRUE(gUpdateAvailable);
  EXPECT_TRUE(mShown.empty());
}

TEST_F(UpdateChecksTest, FailedAutomaticCheckIsNotRepeated) {
  OpenEditor();
  gUpdateAvailable = true;
  const std::string deadBase = "http://127.0.0.1:" + std::to_string(updatetest::UnusedPort());
  RunAutomaticUpdateCheck(mPaths, 1.0, UpdateService{deadBase.c_str(), 30});
  // What is recorded is the attempt and not its success, so the reachable service offered further
  // down is not asked either.
  EXPECT_TRUE(gAutoUpdateCheckDone);
  FinishCheck();
  EXPECT_FALSE(gUpdateAvailable);  // a failure clears the indicator's flag
  EXPECT_EQ(mPaths.mErrorCode, CURLE_COULDNT_CONNECT);
  EXPECT_STREQ(mPaths.mErrorText, curl_easy_strerror(CURLE_COULDNT_CONNECT));

  std::string base;
  RunAutomaticUpdateCheck(mPaths, 1.0, ServiceReplying("3.0.28", base));
  EXPECT_FALSE(BackgroundUpdateCheckBusy());
  EXPECT_TRUE(sServer->TakeRequests().empty());
  EXPECT_FALSE(gUpdateAvailable);
  EXPECT_TRUE(mShown.empty());
}

// The request has reached the service (a hang guard, far beyond a local request).
void WaitForRequest(updatetest::VersionServer& server) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // Taking the requests removes them: a test that counts afterwards sees just what arrived later.
  while (server.TakeRequests().empty()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no request reached the service";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

TEST_F(UpdateChecksTest, CallerGoesOnWhileTheServiceHoldsItsReply) {
  OpenEditor();
  // The service holds back the reply under this path until Release is called with the same name,
  // which makes the state "request sent, no reply yet" last as long as the test needs.
  const std::string held = sServer->Origin() + "/held/caller/" + HexEncode("3.0.28");
  ASSERT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, UpdateService{held.c_str(), 30}));
  WaitForRequest(*sServer);
  FinishUpdateCheck(mPaths);  // the reply is still held: nothing to collect
  EXPECT_TRUE(BackgroundUpdateCheckBusy());
  EXPECT_TRUE(mShown.empty());
  // Starting the check has replaced the leftover 12345 by -1, which stands until a transfer result
  // is collected.
  EXPECT_EQ(mPaths.mErrorCode, -1);

  // One check at a time: another request waits, and the automatic check keeps its turn.
  std::string base;
  // False, and nothing is queued: a caller that wants this check has to ask again later.
  EXPECT_FALSE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, ServiceReplying("3.0.27", base)));
  RunAutomaticUpdateCheck(mPaths, 1.0, ServiceReplying("3.0.27", base));
  EXPECT_FALSE(gAutoUpdateCheckDone);

  sServer->Release("caller");
  FinishCheck();
  ASSERT_EQ(mShown.size(), 1u);
  EXPECT_EQ(mShown[0].text, "Plugin update is available");
  EXPECT_TRUE(gUpdateAvailable);
  EXPECT_EQ(mPaths.mErrorCode, CURLE_OK);
  EXPECT_EQ(sServer->TakeRequests().size(), 0u);  // the waiting ones sent nothing
}

TEST_F(UpdateChecksTest, CheckOfAnInstanceThatWentAwayStillSetsTheFlag) {
  OpenEditor();
  const std::string held = sServer->Origin() + "/held/orphan/" + HexEncode("3.0.28");
  {
    IMPlugPaths gone;
    gone.mPlug = &mDelegate;
    ASSERT_TRUE(CheckForUpdate(gone, "Quelvarin3", kRunning, UpdateService{held.c_str(), 30}));
    // Must come before gone leaves its scope. The pending check would otherwise still refer to the
    // object and write its error text and code into freed stack memory.
    ForgetUpdateChecks(gone);
  }
  sServer->Release("orphan");
  FinishCheck();  // another instance's tick collects it
  EXPECT_TRUE(gUpdateAvailable);
  EXPECT_TRUE(mShown.empty());  // its message had nobody to show it
  // The instance that collects a check for another does not get its error fields, which belong to
  // the one that asked.
  EXPECT_STREQ(mPaths.mErrorText, "stale text");
  EXPECT_EQ(mPaths.mErrorCode, 12345);
}

TEST_F(UpdateChecksTest, StopCutsAStalledCheckShort) {
  OpenEditor();
  updatetest::SilentListener silent;
  ASSERT_GT(silent.Port(), 0);
  const std::string base = "http://127.0.0.1:" + std::to_string(silent.Port());
  // The bound of 60 seconds is three times the wait below, so a stop that merely sat out the
  // transfer would fail the test.
  ASSERT_TRUE(CheckForUpdate(mPaths, "Quelvarin3", kRunning, UpdateService{base.c_str(), 60}));
  // The module may be unloaded right after: the thread must end long before the bound.
  auto stopped = std::async(std::launch::async, [] { StopBackgroundUpdateCheck(); });
  EXPECT_EQ(stopped.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  // A missed deadline is not fatal, so this keeps the lines below from running beside a stop still
  // in progress.
  stopped.wait();
  EXPECT_FALSE(BackgroundUpdateCheckBusy());
  FinishUpdateCheck(mPaths);
  EXPECT_TRUE(mShown.empty());  // a stopped check is dropped
}

TEST(PlatformMessageBox, DefaultAnswersWithTheFirstButtonAndGraphicsForwards) {
  iplug::SetPlatformMessageBoxHandler(nullptr);
  EXPECT_EQ(iplug::ShowPlatformMessageBox("text", "caption", iplug::kMB_OK), iplug::kOK);
  // The default handler takes null texts and picks its answer from the type alone.
  EXPECT_EQ(iplug::ShowPlatformMessageBox(nullptr, nullptr, iplug::kMB_YESNO), iplug::kYES);
  EXPECT_EQ(iplug::ShowPlatformMessageBox("t", "c", iplug::kMB_RETRYCANCEL), iplug::kRETRY);

  std::vector<ShownBox> shown;
  iplug::SetPlatformMessageBoxHandler(
      [&](const char* text, const char* caption, iplug::EMsgBoxType type) {
        shown.push_back({text, caption, type});
        return iplug::kCANCEL;
      });
  TestEditorDelegate delegate;
  iplug::igraphics::IGraphicsLinux graphics(delegate, 624, 500);
  iplug::EMsgBoxResult completed = iplug::kNoResult;
  // The answer reaches the caller twice, as the return value and through the completion function,
  // and both must agree.
  EXPECT_EQ(graphics.ShowMessageBox("Sure?", "Question", iplug::kMB_OKCANCEL,
                                    [&](iplug::EMsgBoxResult r) { completed = r; }),
            iplug::kCANCEL);
  EXPECT_EQ(completed, iplug::kCANCEL);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Sure?");
  EXPECT_EQ(shown[0].caption, "Question");
  EXPECT_EQ(shown[0].type, iplug::kMB_OKCANCEL);
  // The handler refers to the local vector, so it has to go before the function returns.
  iplug::SetPlatformMessageBoxHandler(nullptr);
}

}  // namespace
