// The host changes parameters on the audio thread at every block while the user drags and
// clicks in the editor and the editor redraws on the main thread. Run under ThreadSanitizer
// (label "thread"); in the plain build the counting allocator also shows that the audio
// thread's process calls allocate nothing.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/common/counting_allocator.h"
#include "tests/platform/sync_plug.h"

namespace {

using namespace synctest;

// The host's values at block n.
std::vector<double> HostValuesAt(int n) {
  return {static_cast<double>(n % 2), (n % 3) / 2.0, (n % 97) / 96.0, (n % 5) / 4.0};
}

TEST(EditorSyncThreads, HostChangesAtEveryBlockWhileTheUserDragsAndTheEditorRedraws) {
  SyncHost host(64);
  SyncPlug& plug = *host.plug;
  graphics_test::TestGraphics& g = *plug.Graphics();
  IMouseMod left;
  left.L = true;

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::atomic<long long> processAllocations{0};
  int lastBlock = -1;
  std::thread audio([&] {
    testhost::Block<double> block(2, 64);
    testhost::ParamChanges changes;
    int n = 0;
    while (!stop.load()) {
      changes.queues.clear();
      const std::vector<double> values = HostValuesAt(n);
      for (int i = 0; i < SyncPlug::kNumParams; ++i)
        changes.Add(static_cast<Vst::ParamID>(i), 0, values[static_cast<size_t>(i)]);
      block.data.inputParameterChanges = &changes;
      {
        // Only the plug-in's call is counted: the host's own queues above may allocate.
        q3test::ThreadAllocationScope scope;
        plug.process(block.data);
        processAllocations += scope.Count();
      }
      lastBlock = n++;
      ++blocks;
    }
  });

  // Presses, drags and releases on the value, clicks on the switch, a redraw and an idle tick
  // in between, as the host's main loop runs them.
  for (int round = 0; round < 1000 || blocks.load() < 2000; ++round) {
    g.OnMouseDown(SyncPlug::kValueX, 25, left);
    for (int step = 0; step < 4; ++step) {
      g.OnMouseDrag(SyncPlug::kValueX, 25, 0, (round % 2 ? 1.f : -1.f) * 3.f, left);
      host.Tick();
      g.SetAllControlsDirty();
      g.OnFrameTimer();
    }
    g.OnMouseUp(SyncPlug::kValueX, 25, left);
    if (round % 5 == 0) {
      g.OnMouseDown(SyncPlug::kSwitchX, 25, left);
      g.OnMouseUp(SyncPlug::kSwitchX, 25, left);
    }
    host.Tick();
    g.OnFrameTimer();
    std::this_thread::yield();
  }
  // The host's blocks go on after the user's last edit, then stop.
  const int blocksAfterEdits = blocks.load() + 3;
  while (blocks.load() < blocksAfterEdits) std::this_thread::yield();
  stop = true;
  audio.join();

  host.Tick();
  EXPECT_EQ(plug.ControlValues(), HostValuesAt(lastBlock)) << "the editor ends on the host's last";
  EXPECT_EQ(plug.ParamValues(), HostValuesAt(lastBlock));
  if (q3test::AllocationCountingAvailable()) {
    EXPECT_EQ(processAllocations.load(), 0);
  }
  // Every gesture the host saw was closed, in order, per parameter.
  std::vector<int> open(SyncPlug::kNumParams, 0);
  for (const auto& [kind, id] : host.handler->calls) {
    if (kind == 'b') {
      EXPECT_EQ(open[id]++, 0) << "a gesture began inside another";
    } else if (kind == 'p') {
      EXPECT_EQ(open[id], 1) << "an edit outside a gesture";
    } else {
      EXPECT_EQ(--open[id], 0) << "an end without a begin";
    }
  }
  EXPECT_EQ(open, std::vector<int>(SyncPlug::kNumParams, 0));
}

}  // namespace
