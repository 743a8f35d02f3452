// Cost of scanning a folder of cabinet responses: the custom folder scan and
// the rebuild for the host rate that follows it, as a state restore or a pick
// in the file chooser runs them on the message thread.
//
// The processor installs its factory presets when it is built, so the program
// points HOME and the documents folder at a temporary folder first.

#include "PluginProcessor.h"
#include "ThrowAwayHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdlib>
#include <memory>

namespace
{
juce::File benchRoot()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrel-ir-folder-bench");
}

/** Writes a short mono 24-bit impulse at rate to file. */
void writeSmallWav (const juce::File& file, double rate)
{
    juce::AudioBuffer<float> impulse (1, 1024);
    impulse.clear();
    impulse.setSample (0, 0, 0.5f);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 1, 24, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }
}

/** A folder of count small responses at 44.1, 48 and 96 kHz in turn; returns the first file. */
juce::File makeFolder (int count)
{
    const auto folder = benchRoot().getChildFile ("irs-" + juce::String (count));
    folder.deleteRecursively();
    folder.createDirectory();
    const double rates[] = { 44100.0, 48000.0, 96000.0 };
    for (int i = 0; i < count; ++i)
        writeSmallWav (folder.getChildFile ("cab " + juce::String (i).paddedLeft ('0', 5) + ".wav"), rates[i % 3]);
    return folder.getChildFile ("cab 00000.wav");
}

void BM_CustomFolderScanAndRebuild (benchmark::State& state)
{
    const auto count = (int) state.range (0);
    const auto picked = makeFolder (count);
    auto processor = std::make_unique<EqAudioProcessor>();

    for (auto _ : state)
    {
        const auto names = processor->loadCustomIRs (picked.getFullPathName());
        processor->rebuildCustomIRs (48000.0);
        benchmark::DoNotOptimize (names.size());
    }

    state.counters["per_file_us"] = benchmark::Counter ((double) count * 1.0e-6,
                                                       benchmark::Counter::kIsIterationInvariantRate
                                                           | benchmark::Counter::kInvert);
    picked.getParentDirectory().deleteRecursively();
}
} // namespace

BENCHMARK (BM_CustomFolderScanAndRebuild)->Arg (300)->Arg (3000)->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);

int main (int argc, char** argv)
{
    useThrowAwayHome ("tavrel-ir-folder-bench");

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
