#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <span>

class PulseConnection;
struct pa_stream;
struct pa_operation;

// Short sounds on the default output: one connection to the sound server and one playback
// stream, both kept open between sounds so that a sound is handed to the server at once, with no
// stream to make and no answer to wait for. Between sounds the stream is corked: the server
// gives it no time, its sink may suspend, and nothing wakes this process. The newest sound
// wins: starting one cuts the one still playing off at once (the stream is flushed); there is
// no queue. A stream or connection the server dropped is made again by the next play().
//
// Calls are serialised and may come from any thread except the connection's mainloop thread.
// play() may block on the server while it opens the connection or the stream (bounded, each
// step by PulseConnection::replyTimeout()); playIfReady() never does.
class PulsePlayback final
{
public:
    PulsePlayback();
    ~PulsePlayback();
    PulsePlayback(const PulsePlayback &) = delete;
    PulsePlayback &operator=(const PulsePlayback &) = delete;

    // Opens the connection and a corked stream for sounds at `sampleRate`, ahead of the first
    // sound; blocks (bounded): call it on a task. False (with a reason in `error` when given)
    // when the server cannot be reached or refuses the stream.
    bool prepare(int sampleRate, QString *error = nullptr);

    // Plays mono 32-bit float samples at `sampleRate`, opening the connection and the stream
    // first where they are not open. False (with a reason in `error` when given) when the server
    // cannot be reached or refuses the stream; nothing is heard then. Returns once the samples
    // are queued on the server, before they are heard.
    bool play(std::span<const float> samples, int sampleRate, QString *error = nullptr);

    // The same on the stream kept open, without waiting for anything: false, and nothing
    // played, when that would mean opening the connection or the stream (or another call is
    // opening them now). The main thread may call it.
    bool playIfReady(std::span<const float> samples, int sampleRate);

    // Cuts off the sound that is playing, if any.
    void stop();

    // True while a sound of this object is still playing (its samples not yet all heard).
    bool isPlaying() const;

private:
    struct Stream;
    std::shared_ptr<PulseConnection> connection(QString *error);
    bool open(int sampleRate, QString *error);     // mutex_ held
    bool ready(int sampleRate) const;              // mutex_ held
    void start(std::span<const float> samples);    // mutex_ and the mainloop lock held
    void close();                                  // mutex_ held
    static void drained(pa_stream *stream, int success, void *userdata);

    mutable std::mutex mutex_;                    // serialises the calls; guards connection_, stream_
    std::shared_ptr<PulseConnection> connection_;
    std::unique_ptr<Stream> stream_;              // its members: the connection's mainloop lock
};
