/*
 * Wraps one FFTW plan and the two buffers it is bound to, then rearranges its output in place into
 * the packed form.
 */
#include "RealFft.h"

#include <fftw3.h>

RealFft::RealFft(int size)
{
    // Each early return leaves plan_ null, which isValid() reports; the destructor copes with
    // whatever was allocated by then.
    if (size < 2 || size % 2 != 0)
        return;
    std::lock_guard lock(plannerMutex());
    input_ = fftwf_alloc_real(std::size_t(size));
    output_ = reinterpret_cast<std::complex<float> *>(fftwf_alloc_complex(std::size_t(size / 2 + 1)));
    if (!input_ || !output_)
        return;
    // FFTW_ESTIMATE plans at once without timing trial runs, and never touches the buffers.
    plan_ = fftwf_plan_dft_r2c_1d(size, input_, reinterpret_cast<fftwf_complex *>(output_), FFTW_ESTIMATE);
    if (plan_)
        size_ = size;
}

RealFft::~RealFft()
{
    std::lock_guard lock(plannerMutex());
    if (plan_)
        fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
    fftwf_free(input_);
    fftwf_free(output_);
}

const std::complex<float> *RealFft::executePacked()
{
    fftwf_execute(static_cast<fftwf_plan>(plan_));
    const int half = size_ / 2;
    const float nyquist = output_[half].real();
    // X[0] and X[n/2] of real input have no imaginary part, so one complex value holds both.
    // Samples 1, 2, 3, 4 give X = 10, -2+2i, -2, hence Z = 20-4i, -4+4i.
    output_[0] = {2.0f * output_[0].real(), 2.0f * nyquist};
    for (int k = 1; k < half; ++k)
        output_[k] *= 2.0f;
    return output_;
}

std::mutex &RealFft::plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}
