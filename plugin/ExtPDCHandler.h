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
  // kLatencyChanged). Does nothing before the host is identified, so the difference stays
  // in place for a later caller. Leaves mPendingLatency alone: callers set it first.
  void ReportLatency(iplug::IPlugVST3& plug, int32_t latency);

  // Samples to report; written on either thread.
  Relaxed<int32_t> mPendingLatency{0};
};
