// The editor and the host in step, in-process through the VST3 wrapper with an offscreen
// editor: what the host changes reaches every bound control at the next idle tick and is not
// sent back; what the user does reaches the host as beginEdit, performEdit..., endEdit.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/platform/sync_plug.h"

namespace {

using namespace synctest;
using testhost::Block;
using testhost::ParamChanges;

// The values the host sets: switch on, mode "C", level -6 dB, hidden 3.
const std::vector<double> kHostValues = {1.0, 1.0, 0.75, 0.75};
// Each entry differs from its counterpart in kHostValues, so a control that misses its update
// cannot pass by chance. The lists are compared with ==, without tolerance.
const std::vector<double> kDefaults = {0.0, 0.0, 4.0 / 24.0, 0.0};

// Parameter IDs are the indices 0 to kNumParams - 1, so values needs one entry per parameter. A
// failed ASSERT leaves only this helper; the calling test goes on.
void SendThroughQueue(SyncPlug& plug, const std::vector<double>& values) {
  ParamChanges changes;
  for (int i = 0; i < SyncPlug::kNumParams; ++i)
    changes.Add(static_cast<Vst::ParamID>(i), 0, values[static_cast<size_t>(i)]);
  Block<double> block(2, 64);
  // The block only points at the queues, so both must live until process returns.
  block.data.inputParameterChanges = &changes;
  ASSERT_EQ(plug.process(block.data), kResultOk);
}

// A state written by another instance holding the values.
std::vector<uint8> StateWith(const std::vector<double>& values) {
  // A second instance writes the state, so the plug-in under test is not touched before the bytes
  // reach it.
  SyncPlug source;
  for (int i = 0; i < SyncPlug::kNumParams; ++i)
    source.GetParam(i)->SetNormalized(values[static_cast<size_t>(i)]);
  auto* stream = new MemoryStream();
  // EXPECT and not ASSERT, because ASSERT needs a function that returns void.
  EXPECT_EQ(source.getState(stream), kResultOk);
  // The bytes are copied out first, as the release below gives up this function's reference to the
  // stream.
  std::vector<uint8> bytes = stream->Bytes();
  stream->release();
  return bytes;
}

// One way for the host to deliver kHostValues. Where shownAtOnce is false, the test also demands
// that the controls still show the defaults until the tick.
struct Route {
  const char* name;
  std::function<void(SyncPlug&)> change;
  bool shownAtOnce;  // a restored state reaches the editor inside the call already
};

const Route kRoutes[] = {
    {"process queue", [](SyncPlug& p) { SendThroughQueue(p, kHostValues); }, false},
    {"setParamNormalized",
     [](SyncPlug& p) {
       for (int i = 0; i < SyncPlug::kNumParams; ++i)
         EXPECT_EQ(p.setParamNormalized(static_cast<Vst::ParamID>(i), kHostValues[i]), kResultOk);
     },
     false},
    {"setState",
     [](SyncPlug& p) {
       auto* stream = new MemoryStream(StateWith(kHostValues));
       // Called through IComponent because the VST3 edit controller interface has a setState of
       // its own.
       EXPECT_EQ(static_cast<Vst::IComponent&>(p).setState(stream), kResultOk);
       stream->release();
     },
     true},
    {"setComponentState after the component took the values",
     [](SyncPlug& p) {
       // The parameters already hold what the stream carries, so only the controls are behind.
       // Looking for parameters that differ from the stream would find none and leave the editor
       // on the defaults.
       for (int i = 0; i < SyncPlug::kNumParams; ++i) p.GetParam(i)->SetNormalized(kHostValues[i]);
       auto* stream = new MemoryStream(StateWith(kHostValues));
       EXPECT_EQ(p.setComponentState(stream), kResultOk);
       stream->release();
     },
     false},
};

TEST(EditorSync, HostChangesReachEveryBoundControlAtTheNextTickAndAreNotSentBack) {
  for (const Route& route : kRoutes) {
    SCOPED_TRACE(route.name);
    // A new host per route, so that no route finds the values already set by the one before.
    SyncHost host;
    ASSERT_NE(host.plug->Graphics(), nullptr);
    EXPECT_EQ(host.plug->ControlValues(), kDefaults);
    host.plug->ClearUIChanges();

    route.change(*host.plug);
    if (!route.shownAtOnce) {
      EXPECT_EQ(host.plug->ControlValues(), kDefaults) << "before the tick";
    }
    host.Tick();

    EXPECT_EQ(host.plug->ControlValues(), kHostValues);
    // Only entries marked kHost are counted here, while the check after the second tick accepts no
    // entry of any source.
    std::vector<std::pair<int, EParamSource>> fromHost;
    for (const auto& change : host.plug->UIChanges())
      if (change.second == kHost) fromHost.push_back(change);
    // Exactly one notice per parameter, in index order. The size is asserted first because the
    // loop below indexes by parameter.
    ASSERT_EQ(fromHost.size(), static_cast<size_t>(SyncPlug::kNumParams));
    for (int i = 0; i < SyncPlug::kNumParams; ++i) EXPECT_EQ(fromHost[i].first, i);
    EXPECT_TRUE(host.handler->calls.empty()) << "a host value goes back to the host";
    // The controls are redrawn with the new values.
    IRECT dirty;
    EXPECT_TRUE(host.plug->Graphics()->IsDirty(dirty));

    // Nothing pending: a second tick tells the editor nothing again.
    host.plug->ClearUIChanges();
    host.Tick();
    EXPECT_TRUE(host.plug->UIChanges().empty());
  }
}

TEST(EditorSync, AClosedEditorOpensWithTheHostsValues) {
  SyncHost host;
  host.plug->CloseWindow();
  SendThroughQueue(*host.plug, kHostValues);
  // This tick runs while no window is open, so the values must still show on opening without
  // another change from the host.
  host.Tick();
  host.plug->OpenWindow(nullptr);
  EXPECT_EQ(host.plug->ControlValues(), kHostValues);
}

// What the user does, and the calls the host sees, as (kind, parameter) pairs.
struct Interaction {
  const char* name;
  std::function<void(SyncPlug&, graphics_test::TestGraphics&)> act;
  // 'b' is beginEdit, 'p' performEdit and 'e' endEdit, in the order of arrival. Values are not
  // part of the pair.
  std::vector<std::pair<char, Vst::ParamID>> calls;
};

IMouseMod Left() {
  IMouseMod mod;
  mod.L = true;
  return mod;
}

// Press and release at one point with no drag between, which is why the same click on the value
// control gives 'b' and 'e' but no 'p'.
void Click(IGraphics& g, float x, float y) {
  g.OnMouseDown(x, y, Left());
  g.OnMouseUp(x, y, Left());
}

constexpr Vst::ParamID kS = SyncPlug::kSwitch, kM = SyncPlug::kMode, kL = SyncPlug::kLevel;

const Interaction kInteractions[] = {
    {"click on a switch",
     [](SyncPlug&, graphics_test::TestGraphics& g) { Click(g, SyncPlug::kSwitchX, 25); },
     {{'b', kS}, {'p', kS}, {'e', kS}}},
    {"drag of a value",
     [](SyncPlug&, graphics_test::TestGraphics& g) {
       g.OnMouseDown(SyncPlug::kValueX, 25, Left());
       // Two moves of -5 take the pointer from 25 to 15, and each gives one 'p' inside the gesture
       // opened by the press.
       g.OnMouseDrag(SyncPlug::kValueX, 20, 0, -5, Left());
       g.OnMouseDrag(SyncPlug::kValueX, 15, 0, -5, Left());
       g.OnMouseUp(SyncPlug::kValueX, 15, Left());
     },
     {{'b', kL}, {'p', kL}, {'p', kL}, {'e', kL}}},
    {"press held on a value without moving",
     [](SyncPlug&, graphics_test::TestGraphics& g) { Click(g, SyncPlug::kValueX, 25); },
     {{'b', kL}, {'e', kL}}},
    {"wheel run that rests",
     [](SyncPlug&, graphics_test::TestGraphics& g) {
       // Turns 50 apart on the test clock belong to one gesture, although the frame timer runs
       // after each of them.
       for (int i = 0; i < 3; ++i) {
         g.OnMouseWheel(SyncPlug::kValueX, 25, IMouseMod(), 1.f);
         g.Advance(50);
         g.OnFrameTimer();
       }
       // The long pause lets the run count as finished, and the timer call after it is where the
       // editor can notice that and send 'e'.
       g.Advance(400);
       g.OnFrameTimer();
     },
     {{'b', kL}, {'p', kL}, {'p', kL}, {'p', kL}, {'e', kL}}},
    {"wheel run the pointer leaves",
     [](SyncPlug&, graphics_test::TestGraphics& g) {
       g.OnMouseWheel(SyncPlug::kValueX, 25, IMouseMod(), 1.f);
       // The turn back is still an edit of its own, so two 'p' are expected. Leaving ends the
       // gesture with no pause needed.
       g.OnMouseWheel(SyncPlug::kValueX, 25, IMouseMod(), -1.f);
       g.OnMouseOut();
     },
     {{'b', kL}, {'p', kL}, {'p', kL}, {'e', kL}}},
    {"wheel over a switch, which ignores it",
     [](SyncPlug&, graphics_test::TestGraphics& g) {
       g.OnMouseWheel(SyncPlug::kSwitchX, 25, IMouseMod(), 1.f);
       // No gesture was opened, so leaving must not send an 'e' without its 'b'.
       g.OnMouseOut();
     },
     {}},
    {"menu opened, then a choice",
     [](SyncPlug&, graphics_test::TestGraphics& g) {
       Click(g, SyncPlug::kMenuX, 25);
       ASSERT_FALSE(g.GetPopupMenuControl()->GetCollapsed());
       // The bounds are read only once the menu is open, and the click goes to the middle of the
       // item.
       const IRECT item = g.GetPopupMenuControl()->GetItemBounds(0, 2);
       Click(g, item.MW(), item.MH());
       ASSERT_TRUE(g.GetPopupMenuControl()->GetCollapsed());
     },
     {{'b', kM}, {'p', kM}, {'e', kM}}},
    {"typed value",
     [](SyncPlug&, graphics_test::TestGraphics& g) {
       g.OnMouseDblClick(SyncPlug::kValueX, 25, Left());
       ASSERT_TRUE(g.GetTextEntryControl()->IsEditing());
       for (const char* key : {"-", "6"}) g.OnKeyDown(0, 0, IKeyPress(key));
       // Return commits the typed text; the double click and the typing must add no calls beyond
       // the one gesture.
       g.OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
     },
     {{'b', kL}, {'p', kL}, {'e', kL}}},
    {"the plug-in's own edit",
     [](SyncPlug& p, graphics_test::TestGraphics&) { p.SetParameterValue(kL, 0.5, false); },
     {{'b', kL}, {'p', kL}, {'e', kL}}},
};

TEST(EditorSync, EveryEditFromTheEditorReachesTheHostAsAGesture) {
  for (const Interaction& interaction : kInteractions) {
    SCOPED_TRACE(interaction.name);
    SyncHost host;
    interaction.act(*host.plug, *host.plug->Graphics());
    // Whole lists are compared, so a missing, extra or misplaced call fails as well.
    EXPECT_EQ(host.handler->calls, interaction.calls);
  }
}

TEST(EditorSync, TheTypedValueIsTheOnePerformed) {
  SyncHost host;
  graphics_test::TestGraphics& g = *host.plug->Graphics();
  g.OnMouseDblClick(SyncPlug::kValueX, 25, Left());
  for (const char* key : {"-", "6"}) g.OnKeyDown(0, 0, IKeyPress(key));
  g.OnKeyDown(0, 0, IKeyPress("", kVK_RETURN));
  ASSERT_EQ(host.handler->edits.size(), 1u);
  // Typed -6 is 0.75 normalized, the same pair as in kHostValues.
  EXPECT_DOUBLE_EQ(host.handler->edits[0].second, 0.75);
}

TEST(EditorSync, HostValuesWaitForTheUsersGestureAndNeverOverwriteANewerEdit) {
  SyncHost host;
  SyncPlug& plug = *host.plug;
  graphics_test::TestGraphics& g = *plug.Graphics();
  IControl* value = nullptr;
  // The graphics object visits the controls bound to the level; the pointer is used only while the
  // editor stays open.
  g.ForControlWithParam(SyncPlug::kLevel, [&](IControl& c) { value = &c; });
  ASSERT_NE(value, nullptr);

  // While the user holds the value, the host's values wait.
  g.OnMouseDown(SyncPlug::kValueX, 25, Left());
  g.OnMouseDrag(SyncPlug::kValueX, 20, 0, -10, Left());
  const double dragged = value->GetValue();
  plug.ClearUIChanges();
  // The parameter accepts the value at once; only its display has to wait for the release.
  EXPECT_EQ(plug.setParamNormalized(SyncPlug::kLevel, 0.25), kResultOk);
  host.Tick();
  EXPECT_DOUBLE_EQ(value->GetValue(), dragged);
  EXPECT_TRUE(plug.UIChanges().empty());
  g.OnMouseUp(SyncPlug::kValueX, 20, Left());
  host.Tick();
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.25) << "shown once the gesture has ended";
  // The held-back value arrives as one notice, still marked as coming from the host.
  ASSERT_EQ(plug.UIChanges().size(), 1u);
  EXPECT_EQ(plug.UIChanges()[0], std::make_pair(static_cast<int>(SyncPlug::kLevel), kHost));

  // A host value that came before the user's edit does not replace the edit at the tick.
  SendThroughQueue(plug, {0.0, 0.0, 0.5, 0.0});
  // At this point 0.5 from the queue is waiting for the tick. The edit to 0.9 is newer, so the
  // tick must drop 0.5 for the control and leave the parameter at 0.9 too.
  value->SetValueFromUserInput(0.9);
  host.Tick();
  EXPECT_DOUBLE_EQ(value->GetValue(), 0.9);
  EXPECT_DOUBLE_EQ(plug.GetParam(SyncPlug::kLevel)->GetNormalized(), 0.9);
}

TEST(EditorSync, AnEditorClosedDuringAGestureEndsItForTheHost) {
  SyncHost host;
  host.plug->Graphics()->OnMouseDown(SyncPlug::kValueX, 25, Left());
  host.plug->CloseWindow();
  // The mouse is never released, so the 'e' can only come from closing the window. There is no 'p'
  // because the pointer did not move.
  const std::vector<std::pair<char, Vst::ParamID>> expected = {{'b', kL}, {'e', kL}};
  EXPECT_EQ(host.handler->calls, expected);
}

}  // namespace
