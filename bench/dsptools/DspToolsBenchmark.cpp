// Cost of the cabinet convolution against a direct form in the same run, of
// building a long response, and of the resampling container around a trivial
// block function.
#include <dsptools/ImpulseResponse.h>
#include <dsptools/ResamplingContainer.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
std::vector<float> cabinetLikeResponse (size_t length)
{
    std::mt19937 generator (7);
    std::normal_distribution<float> normal;
    std::vector<float> response (length);
    for (size_t n = 0; n < length; ++n)
        response[n] = 0.2f * normal (generator) * std::exp (-(float) n / 2000.0f); // a room's level: within the gain bound
    return response;
}

std::vector<double> guitarLikeInput (size_t length)
{
    std::vector<double> input (length);
    for (size_t n = 0; n < length; ++n)
        input[n] = 0.3 * std::sin (0.02 * (double) n) * std::exp (-(double) (n % 24000) / 8000.0);
    return input;
}

/** The plain time-domain form: every output sample is a dot product over all
    taps, written as forward accumulation so that the compiler vectorises it. */
class DirectConvolution
{
public:
    explicit DirectConvolution (std::vector<double> taps) : taps (std::move (taps)), sums (2 * this->taps.size(), 0.0) {}

    void process (const double* input, double* output, size_t numFrames) noexcept
    {
        const size_t length = taps.size();
        for (size_t i = 0; i < numFrames; ++i)
        {
            double* const s = sums.data() + position;
            const double x = input[i];
            for (size_t k = 0; k < length; ++k)
                s[k] += taps[k] * x;
            output[i] = s[0];
            if (++position == length)
            {
                std::copy (sums.begin() + (std::ptrdiff_t) length, sums.end(), sums.begin());
                std::fill (sums.begin() + (std::ptrdiff_t) length, sums.end(), 0.0);
                position = 0;
            }
        }
    }

private:
    std::vector<double> taps;
    std::vector<double> sums;
    size_t position = 0;
};

constexpr size_t benchFrames = 48000; // one second at 48 kHz per iteration

// Arguments: taps, block size.
void BM_ImpulseResponsePartitioned (benchmark::State& state)
{
    const auto blockSize = (size_t) state.range (1);
    dsp::ImpulseResponse response ({ cabinetLikeResponse ((size_t) state.range (0)), 48000.0 }, 48000.0);
    if (response.GetTaps().size() != (size_t) state.range (0))
    {
        state.SkipWithError ("the response was refused: a pass-through would be timed");
        return;
    }
    auto input = guitarLikeInput (benchFrames);
    for (auto _ : state)
    {
        for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
        {
            double* channels[] = { input.data() + start };
            benchmark::DoNotOptimize (response.Process (channels, 1, blockSize));
        }
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) benchFrames);
}

void BM_ImpulseResponseDirectForm (benchmark::State& state)
{
    const auto blockSize = (size_t) state.range (1);
    dsp::ImpulseResponse response ({ cabinetLikeResponse ((size_t) state.range (0)), 48000.0 }, 48000.0);
    if (response.GetTaps().size() != (size_t) state.range (0))
    {
        state.SkipWithError ("the response was refused: a pass-through would be timed");
        return;
    }
    DirectConvolution direct (response.GetTaps());
    auto input = guitarLikeInput (benchFrames);
    std::vector<double> output (blockSize);
    for (auto _ : state)
    {
        for (size_t start = 0; start + blockSize <= input.size(); start += blockSize)
        {
            direct.process (input.data() + start, output.data(), blockSize);
            benchmark::DoNotOptimize (output.data());
        }
    }
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) benchFrames);
}

/** An impulse and an echo at a third of the length, as a recorded file might
    hold: its magnitudes sum far below the gain bound. */
std::vector<float> impulseAndEcho (size_t length)
{
    std::vector<float> response (length, 0.0f);
    response[0] = 0.5f;
    response[length / 3] = -0.25f;
    return response;
}

/** Noise decaying over 0.1 s at rate: its magnitudes sum beyond the gain bound,
    though its gain at every frequency stays well within it. */
std::vector<float> roomLikeResponse (size_t length, double rate)
{
    std::mt19937 generator (11);
    std::normal_distribution<float> normal;
    std::vector<float> response (length);
    for (size_t n = 0; n < length; ++n)
        response[n] = 0.05f * normal (generator) * (float) std::exp (-(double) n / (0.1 * rate));
    return response;
}

// Arguments: recorded rate, samples, shape (0 impulse and echo, 1 room-like). Built for 44.1 kHz.
void BM_ImpulseResponseBuild (benchmark::State& state)
{
    const auto rate = (double) state.range (0);
    const auto length = (size_t) state.range (1);
    const dsp::IRData recording { state.range (2) == 0 ? impulseAndEcho (length) : roomLikeResponse (length, rate), rate };
    for (auto _ : state)
    {
        dsp::ImpulseResponse response (recording, 44100.0);
        if (response.GetTaps().empty())
        {
            state.SkipWithError ("the response was refused: a pass-through would be timed");
            return;
        }
        benchmark::DoNotOptimize (response.GetTaps().data());
    }
}

void BM_ResamplingContainer (benchmark::State& state)
{
    const auto hostRate = (double) state.range (0);
    const auto block = (int) state.range (1);
    dsp::ResamplingContainer<double, 1, 12> container (48000.0);
    container.Reset (hostRate, block);
    auto input = guitarLikeInput ((size_t) hostRate);
    std::vector<double> output ((size_t) hostRate);
    auto identity = [] (double** in, double** out, int n) { std::copy (in[0], in[0] + n, out[0]); };
    for (auto _ : state)
    {
        for (size_t start = 0; start + (size_t) block <= input.size(); start += (size_t) block)
        {
            double* in[] = { input.data() + start };
            double* out[] = { output.data() + start };
            container.ProcessBlock (in, out, block, identity);
        }
        benchmark::DoNotOptimize (output.data());
    }
    // Items: host samples; one iteration is one second of host audio.
    state.SetItemsProcessed ((int64_t) state.iterations() * (int64_t) hostRate);
}
} // namespace

BENCHMARK (BM_ImpulseResponsePartitioned)->ArgsProduct ({ { 128, 1024, 8192 }, { 128, 256 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImpulseResponseDirectForm)->ArgsProduct ({ { 1024, 8192 }, { 128 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ImpulseResponseBuild)->ArgsProduct ({ { 192000 }, { 96000 }, { 0, 1 } })->Args ({ 768000, 192000, 0 })->Args ({ 768000, 192000, 1 })->Args ({ 48000, 1024, 0 })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResamplingContainer)->Args ({ 44100, 64 })->Args ({ 44100, 512 })->Args ({ 96000, 64 })->Args ({ 96000, 512 })->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
