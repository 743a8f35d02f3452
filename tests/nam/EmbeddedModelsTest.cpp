// Checks the amplifier models and cabinet responses that the program embeds: their file
// shapes, and how the models sound when run by the model runtime at 48 kHz.

#include "nam/get_dsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
// Each embedded model file must hold exactly this many entries in its weights array.
constexpr int standardWeightCount = 13802;
// This is the exact byte size of Amp2_Boost.nam, checked at the end of the file-shape test.
constexpr std::size_t boostFileSize = 296573;

std::string resourcePath(const std::string& relative)
{
    // The resources folder is reached from the test data folder by going up two levels.
    return std::string(TAVREL_TEST_DATA_DIR) + "/../../resources/" + relative;
}

std::string readWholeFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty string. The shape test catches that with
    // ASSERT_FALSE before parsing.
    return { std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>() };
}

// Steps 0 to 18 map to gains 1.0 to 10 in steps of 0.5. For example, step 1 gives tenths 15 and
// the name "AMP1-GAIN1.5", and step 8 gives 50 and "AMP1-GAIN5.0". Step 18 is special-cased
// because the formula would give "10.0" rather than the file's "10".
std::string ampModelFileName(int step)
{
    if (step == 18)
        return "AMP1-GAIN10.wav.nam";
    const int tenths = 10 + 5 * step;
    return "AMP1-GAIN" + std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + ".wav.nam";
}

// The 19 amplifier steps come first, in step order, and the boost comes last. amp(step), boost()
// and the per-model traces all index this order.
std::vector<std::string> allModelFileNames()
{
    std::vector<std::string> names;
    for (int step = 0; step < 19; ++step)
        names.push_back(ampModelFileName(step));
    names.push_back("Amp2_Boost.nam");
    return names;
}

/** Fills the model record the way the program's loader does: only weights written as
    floating-point numbers count. */
nam::dspData recordFromFile(const nlohmann::json& file)
{
    nam::dspData data;
    data.version = file.at("version").get<std::string>();
    data.architecture = file.at("architecture").get<std::string>();
    data.config = file.at("config");
    data.metadata = file.value("metadata", nlohmann::json());
    // Integers are dropped, so an integer-written weight would shift every later weight and
    // shorten the vector.
    for (const auto& w : file.at("weights"))
        if (w.is_number_float())
            data.weights.push_back(w.get<float>());
    data.expected_sample_rate = file.at("sample_rate").get<double>();
    return data;
}

std::unique_ptr<nam::DSP> loadModel(const std::string& fileName)
{
    auto data = recordFromFile(nlohmann::json::parse(readWholeFile(resourcePath("models/" + fileName))));
    return nam::get_dsp(data);
}

std::vector<double> run(nam::DSP& model, std::vector<double> input)
{
    constexpr std::size_t block = 512;
    std::vector<double> output(input.size());
    // The input is run in blocks of 512, the block size settle() prepares. The last block holds
    // whatever remains, and finalize_ follows each process call.
    for (std::size_t start = 0; start < input.size(); start += block)
    {
        const int frames = static_cast<int>(std::min(block, input.size() - start));
        model.process(input.data() + start, output.data() + start, frames);
        model.finalize_(frames);
    }
    return output;
}

std::vector<double> sine(double frequency, double amplitude, int frames)
{
    std::vector<double> x(static_cast<std::size_t>(frames));
    for (int n = 0; n < frames; ++n)
        x[static_cast<std::size_t>(n)] = amplitude * std::sin(2.0 * M_PI * frequency * n / sampleRate);
    return x;
}

/** Amplitude of the given frequency over the last 4800 samples (whole periods of 1 kHz, 800 Hz
    and 100 Hz). */
double amplitudeAt(const std::vector<double>& y, double frequency)
{
    // The factor 2/length turns the correlation sum into the peak amplitude of a real sinusoid.
    // The signal must be at least 4800 samples long.
    const std::size_t length = 4800;
    std::complex<double> sum;
    for (std::size_t n = 0; n < length; ++n)
        sum += y[y.size() - length + n] * std::polar(1.0, -2.0 * M_PI * frequency * static_cast<double>(n) / sampleRate);
    return 2.0 * std::abs(sum) / static_cast<double>(length);
}

double harmonicDistortion(nam::DSP& model, double frequency, double amplitude)
{
    // The 9600-sample sine is 0.2 s long, and amplitudeAt reads only its last 4800 samples, so the
    // start-up transient is left out. At 1 kHz the harmonics summed are 2 through 23, because 24 ×
    // 1000 is not below the 24 kHz Nyquist limit. The result is the RMS sum of the harmonics over
    // the fundamental.
    const auto y = run(model, sine(frequency, amplitude, 9600));
    double harmonics = 0.0;
    for (int h = 2; h * frequency < sampleRate / 2; ++h)
        harmonics += std::pow(amplitudeAt(y, h * frequency), 2.0);
    return std::sqrt(harmonics) / amplitudeAt(y, frequency);
}

double rms(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return std::sqrt(sum / static_cast<double>(x.size()));
}

/** The shared guitar test signal (mono 32-bit float WAV). */
std::vector<double> readGuitarSignal()
{
    const auto bytes = readWholeFile(std::string(TAVREL_TEST_DATA_DIR) + "/guitar_test_signal.wav");
    std::vector<double> samples;
    // Parsing starts after the 12-byte RIFF/WAVE header and walks chunks of a 4-byte id and a
    // 4-byte little-endian size until it finds "data". The data is read as 32-bit floats without
    // checking the fmt chunk, and reading stops at the chunk size or the end of the file.
    for (std::size_t pos = 12; pos + 8 <= bytes.size();)
    {
        std::uint32_t size = 0;
        std::memcpy(&size, bytes.data() + pos + 4, 4);
        if (bytes.compare(pos, 4, "data") == 0)
        {
            for (std::size_t i = 0; i + 4 <= size && pos + 8 + i + 4 <= bytes.size(); i += 4)
            {
                float v = 0.0f;
                std::memcpy(&v, bytes.data() + pos + 8 + i, 4);
                samples.push_back(v);
            }
            break;
        }
        // RIFF pads each odd-sized chunk with one byte, so the pad is skipped along with the
        // chunk.
        pos += 8 + size + (size & 1u);
    }
    return samples;
}

// ---------------------------------------------------------------- file shapes

TEST(EmbeddedModelFiles, EveryModelIsTheStandardWaveNetWith13802WeightsAllWrittenWithAFraction)
{
    // Every model must match this WaveNet layout exactly: two layer arrays of ten dilations each,
    // with no post-stack head.
    const auto expectedConfig = nlohmann::json::parse(R"({
        "layers": [
            {"input_size": 1, "condition_size": 1, "head_size": 8, "channels": 16, "kernel_size": 3,
             "dilations": [1, 2, 4, 8, 16, 32, 64, 128, 256, 512], "activation": "Tanh",
             "gated": false, "head_bias": false},
            {"input_size": 16, "condition_size": 1, "head_size": 1, "channels": 8, "kernel_size": 3,
             "dilations": [1, 2, 4, 8, 16, 32, 64, 128, 256, 512], "activation": "Tanh",
             "gated": false, "head_bias": true}],
        "head": null,
        "head_scale": 0.02})");

    for (const auto& name : allModelFileNames())
    {
        SCOPED_TRACE(name);
        const auto text = readWholeFile(resourcePath("models/" + name));
        ASSERT_FALSE(text.empty());
        const auto file = nlohmann::json::parse(text);

        EXPECT_EQ(file.at("version"), "0.5.4");
        EXPECT_EQ(file.at("architecture"), "WaveNet");
        EXPECT_EQ(file.at("sample_rate"), 48000);
        EXPECT_EQ(file.at("config"), expectedConfig);

        const auto& weights = file.at("weights");
        ASSERT_EQ(weights.size(), static_cast<std::size_t>(standardWeightCount));
        EXPECT_TRUE(std::all_of(weights.begin(), weights.end(), [](const auto& w) { return w.is_number_float(); }));

        // The loader skips integers, so each number's text must carry a decimal point.
        const auto open = text.find('[', text.find("\"weights\""));
        std::stringstream list(text.substr(open + 1, text.find(']', open) - open - 1));
        int withFraction = 0;
        for (std::string token; std::getline(list, token, ',');)
            withFraction += token.find('.') != std::string::npos ? 1 : 0;
        EXPECT_EQ(withFraction, standardWeightCount);
    }

    EXPECT_EQ(readWholeFile(resourcePath("models/Amp2_Boost.nam")).size(), boostFileSize);
}

TEST(EmbeddedCabinetResponses, EveryResponseHasThe48kHzHeaderAndItsFixedSampleCount)
{
    for (int n = 1; n <= 18; ++n)
    {
        SCOPED_TRACE("Tavrel_" + std::to_string(n) + ".bin");
        const auto bytes = readWholeFile(resourcePath("irs/Tavrel_" + std::to_string(n) + ".bin"));
        // A 96008-byte file holds the 8-byte rate plus (96008 − 8) / 4 = 24000 taps, half a second
        // at 48 kHz. The other files carry one tap more, 24001.
        const bool halfSecond = n == 5 || n == 7 || n == 14 || n == 15;
        ASSERT_EQ(bytes.size(), halfSecond ? 96008u : 96012u);

        double rate = 0.0;
        // The header is a double in host byte order, compared exactly with 48000.
        std::memcpy(&rate, bytes.data(), 8);
        EXPECT_EQ(rate, 48000.0);

        std::vector<float> taps((bytes.size() - 8) / 4);
        std::memcpy(taps.data(), bytes.data() + 8, taps.size() * 4);
        EXPECT_TRUE(std::all_of(taps.begin(), taps.end(), [](float v) { return std::isfinite(v) && std::abs(v) < 8.0f; }));
        // The largest tap must exceed 0.1, which rules out an all-zero or near-silent response.
        EXPECT_GT(*std::max_element(taps.begin(), taps.end()), 0.1f);
    }
}

TEST(EmbeddedCabinetResponses, TheCabinetStageKeepsAGuitarSignalWithin3dBOfItsLevel)
{
    // The stage uses the first 8192 taps, each scaled by 10^(-18/20) at 48 kHz.
    const auto guitar = readGuitarSignal();
    ASSERT_EQ(guitar.size(), 480000u);
    // The excerpt is samples 120000 to 131999, 0.25 s starting 2.5 s in. Since no tap index
    // reaches 8192, guitar[now - k] always stays within the signal's history.
    const std::vector<double> excerpt(guitar.begin() + 120000, guitar.begin() + 132000);
    // This is −18 dB, about 0.126.
    const double stageGain = std::pow(10.0, -18.0 / 20.0);
    constexpr std::size_t usedTaps = 8192;

    for (int n = 1; n <= 18; ++n)
    {
        SCOPED_TRACE("Tavrel_" + std::to_string(n) + ".bin");
        const auto bytes = readWholeFile(resourcePath("irs/Tavrel_" + std::to_string(n) + ".bin"));
        std::vector<float> taps(usedTaps);
        std::memcpy(taps.data(), bytes.data() + 8, usedTaps * 4);

        // Output over the excerpt, with the signal before it as history.
        std::vector<double> out(excerpt.size());
        for (std::size_t t = 0; t < excerpt.size(); ++t)
        {
            double sum = 0.0;
            const std::size_t now = 120000 + t;
            for (std::size_t k = 0; k < usedTaps; ++k)
                sum += static_cast<double>(taps[k]) * guitar[now - k];
            out[t] = stageGain * sum;
        }
        // The level change is the ratio of the output RMS to the excerpt's own RMS, in dB.
        const double changeDb = 20.0 * std::log10(rms(out) / rms(excerpt));
        EXPECT_LT(std::abs(changeDb), 3.0);
    }
}

// ---------------------------------------------------------------- sound, through the runtime

class EmbeddedModelSound : public ::testing::Test
{
protected:
    // The 20 models are loaded once and shared by every test in the suite. Each test therefore
    // calls settle first, so that no history from an earlier test carries over.
    static void SetUpTestSuite()
    {
        for (const auto& name : allModelFileNames())
            models().push_back(loadModel(name));
    }

    static void TearDownTestSuite() { models().clear(); }

    static std::vector<std::unique_ptr<nam::DSP>>& models()
    {
        static std::vector<std::unique_ptr<nam::DSP>> all;
        return all;
    }

    static nam::DSP& amp(int step) { return *models()[static_cast<std::size_t>(step)]; }
    static nam::DSP& boost() { return *models().back(); }

    /** Brings a model back to the steady state of silence. */
    static void settle(nam::DSP& model)
    {
        // Resetting to 48 kHz with a 512-sample maximum matches the block size run() uses.
        model.Reset(sampleRate, 512);
    }
};

TEST_F(EmbeddedModelSound, TheGain5ModelComputesWhatTheGeneratorComputed)
{
    std::ifstream file(std::string(TAVREL_TEST_DATA_DIR) + "/models/gain5_reference_output.txt");
    std::string line;
    std::vector<double> input, expected;
    // Each data line holds an input sample and then the expected output. Empty lines and lines
    // starting with '#' are skipped.
    while (std::getline(file, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream values(line);
        double in = 0.0, out = 0.0;
        values >> in >> out;
        input.push_back(in);
        expected.push_back(out);
    }
    ASSERT_GT(input.size(), 8192u);

    // Step 8 gives 10 + 5 × 8 = 50 tenths, the AMP1-GAIN5.0 file.
    auto& model = amp(8);
    settle(model);
    const auto output = run(model, input);

    double worst = 0.0;
    for (std::size_t i = 0; i < output.size(); ++i)
        worst = std::max(worst, std::abs(output[i] - expected[i]));
    EXPECT_LT(worst, 1e-4);
}

TEST_F(EmbeddedModelSound, DistortionOfA1kHzSineRisesWithEveryGainStepFromCleanToSaturated)
{
    std::vector<double> distortion;
    for (int step = 0; step < 19; ++step)
    {
        settle(amp(step));
        distortion.push_back(harmonicDistortion(amp(step), 1000.0, 0.1));
    }
    EXPECT_LT(distortion.front(), 0.05);
    EXPECT_GT(distortion.back(), 0.30);
    for (std::size_t i = 1; i < distortion.size(); ++i)
        EXPECT_GT(distortion[i], distortion[i - 1]) << "step " << i;
}

TEST_F(EmbeddedModelSound, AllGainStepsPlayTheGuitarSignalWithin6dBOfEachOtherAndWithoutDC)
{
    const auto guitar = readGuitarSignal();
    ASSERT_FALSE(guitar.empty());
    std::vector<double> levelsDb;
    for (int step = 0; step < 19; ++step)
    {
        SCOPED_TRACE(ampModelFileName(step));
        settle(amp(step));
        const auto out = run(amp(step), guitar);
        // Each step's level is the RMS of its whole output in dB. The assertions below compare
        // only the spread between the loudest and quietest steps.
        levelsDb.push_back(20.0 * std::log10(rms(out)));
        double mean = 0.0;
        for (double v : out)
            mean += v;
        mean /= static_cast<double>(out.size());
        // A mean below 1e-3 over the whole 10-second output is taken as the absence of a DC
        // offset.
        EXPECT_LT(std::abs(mean), 1e-3);
    }
    const auto [quietest, loudest] = std::minmax_element(levelsDb.begin(), levelsDb.end());
    EXPECT_LT(*loudest - *quietest, 6.0);
    EXPECT_GT(*quietest, -40.0);
}

TEST_F(EmbeddedModelSound, SilenceInGivesSilenceOutFromEveryModel)
{
    for (std::size_t i = 0; i < models().size(); ++i)
    {
        SCOPED_TRACE(allModelFileNames()[i]);
        auto& model = *models()[i];
        settle(model);
        // Two seconds of silence are run, but the peak is taken over the second second only, so
        // settling in the first second is ignored.
        const auto out = run(model, std::vector<double>(2 * 48000, 0.0));
        double peak = 0.0;
        for (std::size_t n = 48000; n < out.size(); ++n)
            peak = std::max(peak, std::abs(out[n]));
        EXPECT_LT(peak, 1e-5); // -100 dBFS
    }
}

TEST_F(EmbeddedModelSound, TheBoostClipsMildlyAndLiftsTheMidsAboveTheBass)
{
    settle(boost());
    EXPECT_LT(harmonicDistortion(boost(), 1000.0, 0.1), 0.10);

    settle(boost());
    // Each tone is measured from a freshly settled boost, so the 800 Hz run cannot colour the 100
    // Hz one.
    const double mid = amplitudeAt(run(boost(), sine(800.0, 0.05, 9600)), 800.0);
    settle(boost());
    const double bass = amplitudeAt(run(boost(), sine(100.0, 0.05, 9600)), 100.0);
    EXPECT_GT(mid, bass);
}
} // namespace
