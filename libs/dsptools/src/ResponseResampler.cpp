#include "ResponseResampler.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

namespace dsp::detail
{
namespace
{
    std::vector<double> runResampler (const std::vector<double>& input, double rawRate, double targetRate, size_t maxOutput)
    {
        // Very high quality, minimum phase: flat to beyond 0.9 of the lower
        // Nyquist frequency, steep enough above it that nothing folds back, and
        // nothing ringing ahead of the signal that would have to be cut off.
        const soxr_quality_spec_t quality = soxr_quality_spec (SOXR_VHQ | SOXR_MINIMUM_PHASE, 0);
        const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT64_I, SOXR_FLOAT64_I);
        std::vector<double> output (maxOutput, 0.0);
        size_t produced = 0;
        const soxr_error_t error = soxr_oneshot (rawRate, targetRate, 1, input.data(), input.size(), nullptr,
                                                 output.data(), output.size(), &produced, &io, &quality, nullptr);
        if (error != nullptr)
            return {};
        output.resize (produced);
        return output;
    }

    /** Where the resampler's own response to an impulse lead samples in
        begins in its output, or nothing when it never rises. */
    std::optional<size_t> probeFilterStart (double rawRate, double targetRate, size_t lead)
    {
        const double ratio = targetRate / rawRate;
        std::vector<double> impulse (lead + 64, 0.0);
        impulse[lead] = 1.0;
        const auto probe = runResampler (impulse, rawRate, targetRate, (size_t) std::ceil ((double) impulse.size() * ratio) + 1);
        double peak = 0.0;
        for (double v : probe)
            peak = std::max (peak, std::abs (v));
        size_t start = 0;
        while (start < probe.size() && std::abs (probe[start]) <= 1.0e-7 * peak)
            ++start;
        if (probe.empty() || start == probe.size())
            return std::nullopt;
        return start;
    }

    /** The probe depends on the two rates alone (the lead follows from them),
        and designing the filter is most of a response's build: a folder of
        files at a handful of rates probes once per pair of rates instead of
        once per file. Bounded, as the rates come from files; a failed probe
        (which may be a lack of memory) is tried again next time. */
    std::optional<size_t> filterStart (double rawRate, double targetRate, size_t lead)
    {
        static std::mutex mutex;
        static std::map<std::pair<double, double>, std::optional<size_t>> known;
        constexpr size_t maxKnown = 256;

        const auto key = std::make_pair (rawRate, targetRate);
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (const auto found = known.find (key); found != known.end())
                return found->second;
        }
        const auto start = probeFilterStart (rawRate, targetRate, lead);
        const std::lock_guard<std::mutex> lock (mutex);
        if (start && known.size() < maxKnown)
            known.emplace (key, start);
        return start;
    }
} // namespace

std::vector<double> resampleResponse (const std::vector<double>& samples, double rawRate, double targetRate,
                                      size_t maxOutputSamples)
{
    if (samples.empty() || maxOutputSamples == 0)
        return {};

    // The resampler moves its output earlier by the filter's typical delay,
    // which would cut off the start of its own rise. Silence ahead of the
    // response keeps that start; an impulse through the same path shows where
    // the filter's response begins, and the output is taken from there. The
    // response thus starts a few samples later than at its own rate, with its
    // magnitude kept exactly and nothing cut.
    const double stretch = std::max (1.0, rawRate / targetRate);
    const auto lead = (size_t) std::ceil (256.0 * stretch);
    const double ratio = targetRate / rawRate;

    const auto filterBegins = filterStart (rawRate, targetRate, lead);
    if (! filterBegins)
        return {};
    const size_t start = *filterBegins;

    std::vector<double> padded (lead + samples.size(), 0.0);
    std::copy (samples.begin(), samples.end(), padded.begin() + (std::ptrdiff_t) lead);
    const auto fullLength = (size_t) std::ceil ((double) padded.size() * ratio) + 1;
    auto output = runResampler (padded, rawRate, targetRate, std::min (fullLength, start + maxOutputSamples));
    if (output.size() <= start)
        return {};

    output.erase (output.begin(), output.begin() + (std::ptrdiff_t) start);
    return output;
}

size_t resamplerMarginSamples (double rawRate, double targetRate) noexcept
{
    // The very-high-quality filter spans well under 512 samples of the lower
    // rate; downsampling stretches it by the rate ratio.
    const double stretch = std::max (1.0, rawRate / targetRate);
    return (size_t) std::ceil (512.0 * stretch);
}
} // namespace dsp::detail
