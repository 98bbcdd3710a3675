// A shared library laid out as a bundle but exporting none of the VST3 entry points.
extern "C" __attribute__((visibility("default"))) int NotAPluginFactory() { return 0; }
