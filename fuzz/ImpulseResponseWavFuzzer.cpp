// WAV files as cabinet responses: any file must give a response that plays
// (a real one or a pass-through), at the file's rate and rebuilt for others,
// with finite output and without reading past its data; a response that is
// read holds only finite samples, and no tap beyond the gain a response may have.
#include "FuzzEnvironment.h"

#include <cmath>
#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto file = tavrel::fuzz::processScratchFolder().getChildFile ("response.wav");
    tavrel::fuzz::writeFile (file, data, size);

    dsp::ImpulseResponse response (file.getFullPathName().toStdString(), 48000.0);
    dsp::ImpulseResponse rebuilt (response.GetData(), 44100.0);

    for (const float sample : response.GetData().samples)
        if (! std::isfinite (sample))
        {
            std::fprintf (stderr, "a response holds the sample %g\n", (double) sample);
            std::abort();
        }

    // No tap is louder than the response at its loudest frequency: the gain bound less
    // the level law's 18 dB, with 1 dB for the checking transform's grid and the resampler.
    const double tapCeiling = dsp::ImpulseResponse::maxResponseGain * std::pow (10.0, -17.0 / 20.0);
    for (auto* ir : { &response, &rebuilt })
        for (const double tap : ir->GetTaps())
            if (! (std::abs (tap) <= tapCeiling))
            {
                std::fprintf (stderr, "a response plays the tap %g\n", tap);
                std::abort();
            }

    std::vector<double> input (300, 0.0);
    input[0] = 1.0;
    input[17] = -0.5;
    double* channels[] = { input.data() };
    for (auto* ir : { &response, &rebuilt })
    {
        double** output = ir->Process (channels, 1, input.size());
        for (size_t i = 0; i < input.size(); ++i)
            if (! std::isfinite (output[0][i]))
            {
                std::fprintf (stderr, "non-finite impulse response output\n");
                std::abort();
            }
    }
    return 0;
}
