#pragma once

#include <stdexcept>

// The on-device recogniser's error: every failure of WhisperPipeline (download, checksum, load,
// unreadable audio, recognition) and of reading its audio (WavReader). what() is its standard
// textual description.
class WhisperError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
