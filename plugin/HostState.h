#pragma once
// The host state of the plug-in: the XmlPresetChunk of all parameters followed by the bypass
// word, and the reading of states its VST2 edition stored.

#include <cstdint>
#include <functional>

#include "platform/iplug/IPluginBase.h"
#include "platform/vst3/ibstream.h"
#include "plugin/HostTable.h"

// The body of IComponent::setState (Quelvarin3::SetHostState). A VST2 state is applied from
// behind its short header (no bypass word, no controller update). Otherwise the stream is read
// whole, the bypass word behind the block read, the chunk applied through
// plugin.UnserializeState, then updateControllerParams(bypass) and plugin.OnRestoreState() run.
// kResultOk, or kResultFalse, with nothing changed, when the state does not read whole: a
// damaged block or document, or a stream that fails at the bypass word (kInvalidArgument for a
// null stream). The body of getState is the framework's, iplug::WriteHostState.
Steinberg::tresult ReadHostState(iplug::IPluginBase& plugin, Steinberg::IBStream* stream,
                                 const std::function<void(int32_t bypass)>& updateControllerParams);
