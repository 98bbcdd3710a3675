#pragma once
// The module's exports, its factory and the compatibility class that maps the plug-in's
// VST2 edition onto this one.

#include "platform/vst3/funknown.h"
#include "platform/vst3/ibstream.h"
#include "platform/vst3/ipluginbase.h"

// Create function of the audio-module class: one new plug-in instance, returned as its
// IAudioProcessor interface with one reference (defined with the plug-in object).
Steinberg::FUnknown* CreatePlugInstance(void* context);

// Create function of the compatibility class.
Steinberg::FUnknown* CreateCompatibilityInstance(void* context);

// The class ID VST3 hosts give a VST2 plug-in with this unique ID and name.
Steinberg::FUID MakeClassIdFromVst2Id(Steinberg::uint32 vst2UniqueId, const char* pluginName,
                                      bool forController);
Steinberg::FUID GetProcessorClassId();
Steinberg::FUID GetVst2CompatibleClassId();

// Writes the compatibility declaration (UTF-8 JSON, no terminator) to the stream.
Steinberg::tresult WriteCompatibilityJSON(Steinberg::IBStream* stream);

extern "C" {
__attribute__((visibility("default"))) Steinberg::IPluginFactory* GetPluginFactory();
__attribute__((visibility("default"))) bool ModuleEntry(void* sharedLibraryHandle);
__attribute__((visibility("default"))) bool ModuleExit();
__attribute__((visibility("default"))) bool bundleEntry(void* bundleRef);
__attribute__((visibility("default"))) bool bundleExit();
}
