// The audio path allocates nothing: a counting allocator around every block, with the host
// changes the audio thread applies (mode switches, meter resets, gain match, ceiling, limiter).

#include "tests/common/counting_allocator.h"
#include "tests/plugin/plugin_fixture.h"

namespace {

TEST(PluginAllocation, ProcessAndHostChangesAllocateNothing) {
  if (!q3test::AllocationCountingAvailable())
    GTEST_SKIP() << "sanitizer builds keep their own allocator";
  plugtest::ScopedDataHome home;
  auto plug = plugtest::MakeTestPlug();
  plug->SetTransport(true);
  plug->Setup(48000, 512);
  plug->HostInitialise("ProTools");  // the block also reports the latency
  std::vector<double> l, r;
  plugtest::Sine(l, r, 512.0 / 48000.0, 48000, 1000, -6);

  long allocations = 0;
  for (int block = 0; block < 400; ++block) {
    auto a = l, b = r;
    q3test::ThreadAllocationScope scope;
    switch (block % 40) {
      case 5: plug->HostChange(kMeasureMode, (block / 40) % 5); break;
      case 10: plug->HostChange(kResetMeter, 1); break;
      case 11: plug->HostChange(kResetMeter, 0); break;
      case 30: plug->HostChange(kGainMatch, 1); break;
      case 31: plug->HostChange(kGainMatch, 0); break;
      case 33: plug->HostChange(kCeiling, (block / 40) % 2 ? -3.0 : -1.0); break;
      case 35: plug->HostChange(kLimiter, (block / 40) % 2); break;
      case 37: plug->HostChange(kBypass, (block / 40) % 3 == 0); break;
      default: break;
    }
    plug->Process(a, b, 512);
    allocations += scope.Count();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_TRUE(plug->mMatchGainPending || plug->mMatchGain != 0.0);
}

}  // namespace
