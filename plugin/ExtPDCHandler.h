#pragma once
// Mix-in of the plug-in object: the latency that is still to be reported to the host.

#include <cstdint>

#include "dsp/Relaxed.h"

namespace iplug {
class IPlugVST3;
}

class IExtPDCHandler {
 public:
  // Tells the host the latency through the wrapper (which asks the host to restart with
  // kLatencyChanged). Before the host is identified it only stores the latency as the one the
  // host reads, with no restart request. Leaves mPendingLatency alone: callers set it first.
  void ReportLatency(iplug::IPlugVST3& plug, int32_t latency);

  // Samples to report; written on either thread.
  Relaxed<int32_t> mPendingLatency{0};
};
