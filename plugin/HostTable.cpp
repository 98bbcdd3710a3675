#include "plugin/HostTable.h"

#include <cctype>
#include <cstring>

#include "plugin/Quelvarin3VST3.h"

namespace {

struct HostFragment {
  const char* fragment;
  EHost host;
};

// Fragments in test order: longer names come before the shorter ones they contain
// ("vst live" before "live", "wavelab elements" before "wavelab"); the catch-alls last.
const HostFragment kHostFragments[] = {
    {"vst live", kHostVstLive},
    {"reaper", kHostReaper},
    {"protools", kHostProTools},
    {"cubase", kHostCubase},
    {"nuendo", kHostNuendo},
    {"cakewalk", kHostCakewalk},
    {"vegas", kHostVegas},
    {"fruity", kHostFLStudio},
    {"samplitude", kHostSamplitude},
    {"live", kHostAbletonLive},
    {"tracktion", kHostTracktion},
    {"ntracks", kHostNTracks},
    {"melodyne", kHostMelodyne},
    {"vstmanlib", kHostVstScanner},
    {"aulab", kHostAuLab},
    {"forte", kHostForte},
    {"chainer", kHostChainer},
    {"audition", kHostAudition},
    {"orion", kHostOrion},
    {"bias", kHostBias},
    {"sawstudio", kHostSawStudio},
    {"logic", kHostLogicPro},
    {"garageband", kHostGarageband},
    {"digital", kHostDigitalPerformer},
    {"audiomulch", kHostAudioMulch},
    {"presonus", kHostStudioOne},
    {"vst3plugintesthost", kHostVst3TestHost},
    {"ardour", kHostArdour},
    {"renoise", kHostRenoise},
    {"openmpt", kHostOpenMpt},
    {"wavelab elements", kHostWavelabElements},
    {"wavelab", kHostWavelab},
    {"twistedwave", kHostTwistedWave},
    {"bitwig studio", kHostBitwigStudio},
    {"reason", kHostReason},
    {"gwvst", kHostGoldWave},
    {"waveform", kHostWaveform},
    {"audacity", kHostAudacity},
    {"acoustica", kHostAcoustica},
    {"plugindoctor", kHostPluginDoctor},
    {"izotope rx", kHostIzotopeRx},
    {"savihost", kHostSaviHost},
    {"blue cat's vst host", kHostBlueCatVstHost},
    {"blue cat's vst3 host", kHostBlueCatVst3Host},
    {"sadie", kHostSadie},
    {"spectralayers", kHostSpectraLayers},
    {"vsthost", kHostVstHost},
    {"vst plugin analyser", kHostVstPluginAnalyser},
    {"wavosaur", kHostWavosaur},
    {"mixbus32c", kHostMixbus32C},
    {"kv_elementfx", kHostElement},
    {"element", kHostElement},
    {"juce vst host", kHostJuceVstHost},
    {"komplete kontrol", kHostKompleteKontrol},
    {"vst3shell", kHostVst3Shell},
    {"com.uaudio.luna", kHostLunaMac},
    {"audiogridderserver", kHostAudioGridderServer},
    {"equalizer apo", kHostEqualizerApo},
    {"architect", kHostArchitect},
    {"izotope vst3 host", kHostIzotopeVst3Host},
    {"cantabile 3", kHostCantabile3},
    {"plugin buddy", kHostPluginBuddy},
    {"finalcut", kHostFinalCut},
    {"dream ii", kHostDaVinciResolve},
    {"ua vst3 host", kHostLunaWin},
    {"metaplugin", kHostMetaPlugin},
    {"standalone", kHostStandalone},
    {"www", kHostWww},
};

}  // namespace

EHost LookUpHost(const char* hostName) {
  char lowered[256];
  size_t length = 0;
  if (hostName) {
    for (; length < sizeof(lowered) - 1 && hostName[length] != '\0'; ++length)
      lowered[length] =
          static_cast<char>(std::tolower(static_cast<unsigned char>(hostName[length])));
  }
  lowered[length] = '\0';
  for (const auto& row : kHostFragments)
    if (std::strstr(lowered, row.fragment)) return row.host;
  return kHostUnknown;
}

// The framework's host identification, with this program's table.
int Quelvarin3VST3::IdentifyHost(const char* hostName) const { return LookUpHost(hostName); }
