#pragma once
// Host identification: one row per host with its number (what the plug-in's host-specific
// behaviour is keyed by), the name the About box shows, and the fragments of the lower-cased
// application name that identify it. A new host is one row here.

#include "platform/iplug/IPluginBase.h"

// X(enumerator, number, display name, fragments...). The rows are in the order the lookup tests
// them: the first fragment found anywhere in the lower-cased name decides, so longer names come
// before the shorter ones they contain ("vst live" before "live", "wavelab elements" before
// "wavelab") and the catch-alls come last.
// clang-format off
#define Q3_HOST_ROWS(X) \
  X(kHostVstLive, 58, "VST Live", "vst live") \
  X(kHostReaper, 1, "Reaper", "reaper") \
  X(kHostProTools, 2, "Protools", "protools") \
  X(kHostCubase, 3, "Cubase", "cubase") \
  X(kHostNuendo, 4, "Nuendo", "nuendo") \
  X(kHostCakewalk, 5, "Cakewalk", "cakewalk") \
  X(kHostVegas, 6, "Vegas", "vegas") \
  X(kHostFLStudio, 7, "FL Studio", "fruity") \
  X(kHostSamplitude, 8, "Samplitude", "samplitude") \
  X(kHostAbletonLive, 9, "Ableton Live", "live") \
  X(kHostTracktion, 10, "Tracktion", "tracktion") \
  X(kHostNTracks, 11, "n-Track Studio", "ntracks") \
  X(kHostMelodyne, 12, "Melodyne", "melodyne") \
  X(kHostVstScanner, 13, "Vst-Scanner", "vstmanlib") \
  X(kHostAuLab, 14, "Aulab", "aulab") \
  X(kHostForte, 15, "Forte", "forte") \
  X(kHostChainer, 16, "Chainer", "chainer") \
  X(kHostAudition, 17, "Audition", "audition") \
  X(kHostOrion, 18, "Orion", "orion") \
  X(kHostBias, 19, "Bias", "bias") \
  X(kHostSawStudio, 20, "Sawstudio", "sawstudio") \
  X(kHostLogicPro, 21, "Logic Pro", "logic") \
  X(kHostGarageband, 22, "Garageband", "garageband") \
  X(kHostDigitalPerformer, 23, "Digital Performer", "digital") \
  X(kHostAudioMulch, 25, "Audiomulch", "audiomulch") \
  X(kHostStudioOne, 26, "Studio One", "presonus") \
  X(kHostVst3TestHost, 27, "Vst3 Test Host", "vst3plugintesthost") \
  X(kHostArdour, 28, "Ardour", "ardour") \
  X(kHostRenoise, 29, "Renoise", "renoise") \
  X(kHostOpenMpt, 30, "OpenMPT", "openmpt") \
  X(kHostWavelabElements, 32, "Wavelab Elements", "wavelab elements") \
  X(kHostWavelab, 31, "Wavelab", "wavelab") \
  X(kHostTwistedWave, 33, "TwistedWave", "twistedwave") \
  X(kHostBitwigStudio, 34, "Bitwig Studio", "bitwig studio") \
  X(kHostReason, 36, "Reason", "reason") \
  X(kHostGoldWave, 37, "GoldWave", "gwvst") \
  X(kHostWaveform, 38, "Waveform", "waveform") \
  X(kHostAudacity, 39, "Audacity", "audacity") \
  X(kHostAcoustica, 40, "Acoustica", "acoustica") \
  X(kHostPluginDoctor, 41, "Plugindoctor", "plugindoctor") \
  X(kHostIzotopeRx, 42, "Izotope RX", "izotope rx") \
  X(kHostSaviHost, 43, "Savihost", "savihost") \
  X(kHostBlueCatVstHost, 44, "Blue Cat's Vst Host", "blue cat's vst host") \
  X(kHostBlueCatVst3Host, 45, "Blue Cat's Vst3 Host", "blue cat's vst3 host") \
  X(kHostSadie, 46, "Sadie", "sadie") \
  X(kHostSpectraLayers, 47, "SpectraLayers", "spectralayers") \
  X(kHostVstHost, 48, "VSTHost", "vsthost") \
  X(kHostVstPluginAnalyser, 49, "VST Plugin Analyser", "vst plugin analyser") \
  X(kHostWavosaur, 50, "Wavosaur", "wavosaur") \
  X(kHostMixbus32C, 51, "Mixbus32C", "mixbus32c") \
  X(kHostElement, 52, "Kushview Element", "kv_elementfx", "element") \
  X(kHostJuceVstHost, 53, "Juce VST Host", "juce vst host") \
  X(kHostKompleteKontrol, 54, "NI Komplete Kontrol", "komplete kontrol") \
  X(kHostVst3Shell, 55, "VST3Shell", "vst3shell") \
  X(kHostLunaMac, 56, "UAD Luna Mac", "com.uaudio.luna") \
  X(kHostAudioGridderServer, 57, "AudioGridderServer", "audiogridderserver") \
  X(kHostEqualizerApo, 59, "Equalizer APO", "equalizer apo") \
  X(kHostArchitect, 60, "Architect", "architect") \
  X(kHostIzotopeVst3Host, 61, "Izotope VST3 Host", "izotope vst3 host") \
  X(kHostCantabile3, 62, "Cantabile 3", "cantabile 3") \
  X(kHostPluginBuddy, 63, "Plugin Buddy", "plugin buddy") \
  X(kHostFinalCut, 64, "FinalCut", "finalcut") \
  X(kHostDaVinciResolve, 65, "DaVinci Resolve", "dream ii") \
  X(kHostLunaWin, 66, "UAD Luna Win", "ua vst3 host") \
  X(kHostMetaPlugin, 67, "DDMF MetaPlugin", "metaplugin") \
  X(kHostStandalone, 24, "Standalone", "standalone") \
  X(kHostWww, 35, "WWW", "www")
// clang-format on

enum EHost : int {
  kHostUninit = iplug::kHostNotIdentified,
  kHostUnknown = 0,
#define Q3_HOST_ENUMERATOR(name, number, ...) name = number,
  Q3_HOST_ROWS(Q3_HOST_ENUMERATOR)
#undef Q3_HOST_ENUMERATOR
};

// The host number for an application name (kHostUnknown when no known fragment occurs).
EHost LookUpHost(const char* hostName);

// The host's display name; "Unknown" for an unknown or not yet identified host.
const char* HostDisplayName(int host);
