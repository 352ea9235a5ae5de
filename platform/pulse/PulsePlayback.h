#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <span>

class PulseConnection;
struct pa_stream;

// Short sounds on the default output: one connection to the sound server, one playback
// stream per sound. The newest sound wins: starting one cuts the one still playing off at
// once; there is no queue. A finished sound closes its own stream.
//
// play() may be called from any thread except the connection's mainloop thread; calls are
// serialised. It returns once the samples are queued on the server, before they are heard.
class PulsePlayback final
{
public:
    PulsePlayback();
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback &) = delete;
    PulsePlayback &operator=(const PulsePlayback &) = delete;

    // Plays mono 32-bit float samples at `sampleRate`. False (with a reason in `error` when
    // given) when the server cannot be reached or refuses the stream; nothing is heard then.
    bool play(std::span<const float> samples, int sampleRate, QString *error = nullptr);

    // Cuts off the sound that is playing, if any.
    void stop();

    // True while a sound of this object is still playing (its samples not yet all heard).
    bool isPlaying() const;

private:
    std::shared_ptr<PulseConnection> connection(QString *error);
    void cutCurrent();                     // mainloop lock held

    struct Stream;
    static void streamState(pa_stream *stream, void *userdata);
    static void drained(pa_stream *stream, int success, void *userdata);

    mutable std::mutex mutex_;                    // serialises play() and guards connection_
    std::shared_ptr<PulseConnection> connection_;
    // The stream of the newest sound; guarded by the connection's mainloop lock.
    Stream *current_ = nullptr;
};
