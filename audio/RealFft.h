#pragma once

#include <complex>
#include <memory>
#include <mutex>

// A forward real FFT of one fixed size on FFTW3 (single precision), giving the packed form that
// the voice features are defined on: for a transform of n real samples (n even), n / 2 complex
// values Z where Z[0] = 2·X[0] + i·2·X[n/2] and Z[k] = 2·X[k] for k = 1 … n/2 − 1 (X being the
// ordinary discrete Fourier transform, unscaled).
//
// FFTW's planner is not thread-safe: every plan is created and destroyed under plannerMutex(),
// which every user of FFTW in the program takes for that. Executing a plan needs no lock, so
// one RealFft per thread (or per call) runs in parallel with any other.
//
//   RealFft fft(1024);
//   if (!fft.isValid()) return {};
//   std::copy(frame, frame + 1024, fft.input());
//   const std::complex<float> *z = fft.executePacked();   // 512 values
class RealFft final
{
public:
    explicit RealFft(int size);
    ~RealFft();

    RealFft(const RealFft &) = delete;
    RealFft &operator=(const RealFft &) = delete;

    // False when the size is not even and positive or FFTW could not make a plan; then input()
    // and executePacked() must not be used.
    bool isValid() const { return plan_ != nullptr; }
    int size() const { return size_; }

    // The size() samples of the next transform; the caller fills them before each execution.
    float *input() { return input_; }

    // Transforms input() and returns size() / 2 packed values, valid until the next call.
    const std::complex<float> *executePacked();

    // The one lock around FFTW plan creation and destruction in this process.
    static std::mutex &plannerMutex();

private:
    int size_ = 0;
    float *input_ = nullptr;
    std::complex<float> *output_ = nullptr; // size / 2 + 1 values of X
    void *plan_ = nullptr;                  // fftwf_plan
};
