// Opening the files the host is given to read, checked before anything is read from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace plugin_host {

// Plug-in state and presets are small; anything larger is not one of them.
constexpr size_t kMaxSmallFileBytes = 64u << 20;

// Reads a state or preset file whole. It must be a regular file of at most `maxBytes`;
// a folder, a device, a file that cannot be read (/proc/self/mem) or one that keeps growing
// gives false with `error` naming the file as `what` ("state file").
bool ReadSmallFile(const std::string& path, const char* what, size_t maxBytes,
                   std::vector<uint8_t>& bytes, std::string& error);

// Opens an audio input for reading: a regular file or a pipe, nothing else. Returns the
// descriptor (the caller closes it) or -1 with `error` set; `isPipe` tells which it was.
int OpenAudioInput(const std::string& path, bool& isPipe, long long& fileBytes, std::string& error);

}  // namespace plugin_host
