// The online version check as the editor runs it: the plug-in's idle steps against the local
// version service on 127.0.0.1, the indicators of open editors and the manual check's message.

#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/signals.h"
#include "tests/ui/menus_fixture.h"
#include "tests/update/local_servers.h"
#include "ui/IControlsKM.h"
#include "update/BackgroundCheck.h"
#include "update/UpdateCheck.h"

namespace menutest {
namespace {

class EditorUpdateCheckTest : public EditorTest {
 protected:
  static void SetUpTestSuite() {
    setenv("no_proxy", "127.0.0.1", 1);  // a proxy of the environment must not see local requests
    sFolder = std::make_unique<q3test::TempFolder>("q3-ui-update");
    sServer = std::make_unique<updatetest::VersionServer>();
    ASSERT_TRUE(sServer->Start(sFolder->Path())) << "the local version service did not start";
  }
  static void TearDownTestSuite() {
    sServer.reset();
    sFolder.reset();
  }
  void SetUp() override {
    EditorTest::SetUp();
    // A fresh process as far as the check is concerned.
    gAutoUpdateCheckDone = false;
    gUpdateAvailable = false;
    sServer->TakeRequests();
  }
  void TearDown() override {
    gAutoUpdateCheckDone = false;
    gUpdateAvailable = false;
    EditorTest::TearDown();
  }

  // An instance with an open editor whose checks ask base.
  EditorPlugPtr MakeEditorPlug(const std::string& base) {
    EditorPlugPtr plug = MakePlug();
    plug->mUpdateService.baseUrl = base.c_str();
    plug->OpenEditor();
    return plug;
  }
  // Idles the instances as the host's timer does until a check they start or run has been
  // collected, then once more, so that every indicator has seen the result. A hang guard, far
  // beyond a local reply.
  static void TickUntilChecked(std::initializer_list<EditorPlug*> plugs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
      for (EditorPlug* plug : plugs) plug->OnIdle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (BackgroundUpdateCheckBusy() && std::chrono::steady_clock::now() < deadline);
    ASSERT_FALSE(BackgroundUpdateCheckBusy()) << "the check did not end";
    for (EditorPlug* plug : plugs) plug->OnIdle();
  }
  static std::string BaseReplying(const std::string& body) {
    return sServer->Origin() + "/reply/" + updatetest::HexEncode(body);
  }

  static std::unique_ptr<q3test::TempFolder> sFolder;
  static std::unique_ptr<updatetest::VersionServer> sServer;
};

std::unique_ptr<q3test::TempFolder> EditorUpdateCheckTest::sFolder;
std::unique_ptr<updatetest::VersionServer> EditorUpdateCheckTest::sServer;

TEST_F(EditorUpdateCheckTest, AutomaticCheckRunsOncePerProcessAndLightsEveryIndicator) {
  const std::string base = BaseReplying("3.0.28");
  EditorPlugPtr first = MakeEditorPlug(base);
  EditorPlugPtr second = MakeEditorPlug(base);
  for (int tick = 0; tick < 3; ++tick) {
    first->OnIdle();
    second->OnIdle();
  }
  TickUntilChecked({first.get(), second.get()});
  const std::vector<std::string> requests = sServer->TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0],
            "/reply/" + updatetest::HexEncode("3.0.28") + "/versioncheck?productname=Quelvarin3");
  EXPECT_EQ(first->Indicator().GetValue(), 1.0);
  EXPECT_EQ(second->Indicator().GetValue(), 1.0);
  second->Graphics().DrawDirty();
  EXPECT_STREQ(second->Indicator().GetTooltip(), "Update available");
  EXPECT_TRUE(boxes.empty());  // the automatic check shows nothing

  // A new editor shows the earlier result from its first tick, without asking again.
  second->CloseEditor();
  second->OpenEditor();
  EXPECT_EQ(second->Indicator().GetValue(), 0.0);
  second->OnIdle();
  EXPECT_EQ(second->Indicator().GetValue(), 1.0);
  EXPECT_TRUE(sServer->TakeRequests().empty());
}

TEST_F(EditorUpdateCheckTest, ClickOnTheIndicatorRunsTheManualCheckWithItsMessage) {
  struct Case {
    std::string reply;
    const char* message;
    double indicator;
  };
  const Case cases[] = {{"3.0.28", "Plugin update is available", 1.0},
                        {"3.0.27", "Plugin is up to date", 0.0},
                        {"<html>busy</html>", "Product not found", 0.0}};
  gAutoUpdateCheckDone = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    boxes.clear();
    const std::string base = BaseReplying(c.reply);
    EditorPlugPtr plug = MakeEditorPlug(base);
    const IRECT r = plug->Indicator().GetRECT();
    plug->Click(r.MW(), r.MH());
    EXPECT_TRUE(boxes.empty());  // the check waits for the idle tick
    TickUntilChecked({plug.get()});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.message);
    EXPECT_EQ(boxes[0].caption, "Check for update");
    EXPECT_EQ(plug->Indicator().GetValue(), c.indicator);
    EXPECT_EQ(sServer->TakeRequests().size(), 1u);
  }
}

TEST_F(EditorUpdateCheckTest, NoServiceIsServiceNotAvailable) {
  gAutoUpdateCheckDone = true;
  gUpdateAvailable = true;  // an earlier check had found one
  const std::string base = "http://127.0.0.1:" + std::to_string(updatetest::UnusedPort());
  EditorPlugPtr plug = MakeEditorPlug(base);
  plug->OnIdle();
  EXPECT_EQ(plug->Indicator().GetValue(), 1.0);
  plug->OnParamChange(kActionCheckForUpdate, iplug::kUI, -1);
  TickUntilChecked({plug.get()});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Service not available");
  EXPECT_NE(plug->mErrorCode, 0);
  EXPECT_EQ(plug->Indicator().GetValue(), 0.0);
}

TEST_F(EditorUpdateCheckTest, WithOnlineUpdateCheckOffNothingIsAskedUntilTheUserAsks) {
  const std::string base = BaseReplying("3.0.28");
  EditorPlugPtr plug = MakePlug();
  plug->EditorChange(kUpdateCheck, 0);
  plug->mUpdateService.baseUrl = base.c_str();
  for (int tick = 0; tick < 3; ++tick) plug->OnIdle();  // no editor yet
  plug->OpenEditor();
  for (int tick = 0; tick < 3; ++tick) plug->OnIdle();
  EXPECT_TRUE(sServer->TakeRequests().empty());
  EXPECT_FALSE(gAutoUpdateCheckDone);

  plug->OnParamChange(kActionCheckForUpdate, iplug::kUI, -1);
  TickUntilChecked({plug.get()});
  EXPECT_EQ(sServer->TakeRequests().size(), 1u);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Plugin update is available");

  // Switched on later, the automatic check runs at the next tick, once.
  plug->EditorChange(kUpdateCheck, 1);
  plug->OnIdle();
  EXPECT_TRUE(gAutoUpdateCheckDone);
  TickUntilChecked({plug.get()});
  plug->OnIdle();
  EXPECT_EQ(sServer->TakeRequests().size(), 1u);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(EditorUpdateCheckTest, EditorAndAudioGoOnWhileTheServiceHoldsItsReply) {
  gAutoUpdateCheckDone = true;
  const std::string held = sServer->Origin() + "/held/editor/" + updatetest::HexEncode("3.0.28");
  EditorPlugPtr plug = MakeEditorPlug(held);
  const IRECT r = plug->Indicator().GetRECT();
  plug->Click(r.MW(), r.MH());
  plug->OnIdle();  // starts the check and returns, the reply still held
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sServer->TakeRequests().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(BackgroundUpdateCheckBusy());

  // A second of audio on its own thread meanwhile, then the editor's ticks show its readouts.
  std::vector<double> left = q3test::Sine(997.0, -20.0, 44100.0, 44100);
  std::vector<double> right = left;
  std::thread audio([&] { plug->Process(left, right, 512); });
  audio.join();
  for (int tick = 0; tick < 3; ++tick) plug->OnIdle();
  const auto* truePeak =
      static_cast<const iplug::igraphics::IVTextControlKM*>(plug->Graphics().GetControl(25));
  EXPECT_STRNE(truePeak->GetStr(), "--- ");
  EXPECT_TRUE(plug->Graphics().DrawDirty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(BackgroundUpdateCheckBusy());

  sServer->Release("editor");
  TickUntilChecked({plug.get()});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Plugin update is available");
  EXPECT_EQ(plug->Indicator().GetValue(), 1.0);
}

TEST_F(EditorUpdateCheckTest, InstanceDestroyedDuringItsCheckLeavesTheResultToTheOthers) {
  gAutoUpdateCheckDone = true;
  const std::string held = sServer->Origin() + "/held/destroyed/" + updatetest::HexEncode("3.0.28");
  EditorPlugPtr other = MakeEditorPlug(held);
  {
    EditorPlugPtr asking = MakeEditorPlug(held);
    asking->OnParamChange(kActionCheckForUpdate, iplug::kUI, -1);
    asking->OnIdle();
    ASSERT_TRUE(BackgroundUpdateCheckBusy());
  }
  sServer->Release("destroyed");
  TickUntilChecked({other.get()});
  EXPECT_EQ(other->Indicator().GetValue(), 1.0);
  EXPECT_TRUE(boxes.empty());  // the asking editor is gone
}

}  // namespace
}  // namespace menutest
