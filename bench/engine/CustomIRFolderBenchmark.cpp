// Cost of a folder of cabinet responses: listing it, as every state restore,
// preparation and file pick does on the message thread; building the one
// response that is chosen; and a whole restore of a state that names a file
// of the folder, called on the message thread or, as a VST3 host does, on a
// thread of its own while the message thread is free.
//
// Folders: small mono responses at 44.1, 48 and 96 kHz in turn; real-size
// 192 kHz stereo responses; links to one 768 kHz 64-channel file; links to
// one 8 KiB file. Counters: the heap the processor holds after the work,
// beyond what it held before (glibc's mallinfo2), and the process's peak
// resident size so far (run one case per process for a clean peak).
//
// The processor installs its factory presets when it is built, so the program
// points HOME and the documents folder at a temporary folder first.

#include "PluginProcessor.h"
#include "ThrowAwayHome.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>

#include <sys/resource.h>
#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
enum FolderKind
{
    smallFiles,   // 1024 frames, mono, 24-bit: 3 KiB each
    bigFiles,     // 0.5 s, stereo, 24-bit at 192 kHz: 563 KiB each
    linksToHuge,  // links to one 0.25 s, 64-channel, 16-bit file at 768 kHz: 23 MiB
    linksToSmall  // links to one 8 KiB file
};

juce::File benchRoot()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tavrel-ir-folder-bench");
}

/** Writes an impulse of `frames` frames at rate to file. */
void writeWav (const juce::File& file, double rate, int frames, int channels, int bits)
{
    juce::AudioBuffer<float> impulse (channels, frames);
    impulse.clear();
    impulse.setSample (0, 0, 0.5f);
    impulse.setSample (0, frames / 3, -0.25f);
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned int) channels, bits, {}, 0));
    if (writer != nullptr)
    {
        stream.release();
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }
}

juce::String fileName (int i)
{
    return "cab " + juce::String (i).paddedLeft ('0', 5) + ".wav";
}

/** The folder of `count` files of a kind, made once per process; returns its first file. */
juce::File folderOf (FolderKind kind, int count)
{
    static std::map<std::pair<int, int>, juce::File> made;
    auto& picked = made[{ (int) kind, count }];
    if (picked != juce::File())
        return picked;

    const auto folder = benchRoot().getChildFile ("kind" + juce::String ((int) kind) + "-" + juce::String (count));
    folder.deleteRecursively();
    folder.createDirectory();

    if (kind == smallFiles || kind == bigFiles)
    {
        // One file per rate, copied: what is measured never reads the same bytes twice anyway.
        const double rates[] = { 44100.0, 48000.0, 96000.0 };
        juce::MemoryBlock bytes[3];
        for (int r = 0; r < 3; ++r)
        {
            const auto model = benchRoot().getChildFile ("model.wav");
            if (kind == smallFiles)
                writeWav (model, rates[r], 1024, 1, 24);
            else
                writeWav (model, 192000.0, 96000, 2, 24);
            model.loadFileAsData (bytes[r]);
        }
        for (int i = 0; i < count; ++i)
            folder.getChildFile (fileName (i)).replaceWithData (bytes[i % 3].getData(), bytes[i % 3].getSize());
    }
    else
    {
        const auto target = benchRoot().getChildFile (kind == linksToHuge ? "huge.wav" : "small8k.wav");
        if (! target.existsAsFile())
        {
            if (kind == linksToHuge)
                writeWav (target, 768000.0, 192000, 64, 16);
            else
                writeWav (target, 48000.0, 2720, 1, 24);
        }
        for (int i = 0; i < count; ++i)
            target.createSymbolicLink (folder.getChildFile (fileName (i)), true);
    }

    picked = folder.getChildFile (fileName (0));
    return picked;
}

double heapInUseMiB()
{
#if defined(__GLIBC__)
    const auto info = mallinfo2();
    return (double) (info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
#else
    return 0.0;
#endif
}

double peakResidentMiB()
{
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_maxrss / 1024.0;
}

void reportMemory (benchmark::State& state, double heapBefore)
{
    state.counters["held_MiB"] = heapInUseMiB() - heapBefore;
    state.counters["peak_rss_MiB"] = peakResidentMiB();
}

/** A state whose custom choice is `picked`, as a host saved it. */
juce::MemoryBlock stateNaming (EqAudioProcessor& processor, const juce::File& picked)
{
    auto tree = processor.apvts.copyState();
    tree.setProperty ("lastTouchedDropdown", false, nullptr);
    tree.setProperty ("customIR", picked.getFullPathName(), nullptr);
    tree.setProperty ("customIrOff", false, nullptr);
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    return blob;
}

void pumpMessages()
{
    for (int i = 0; i < 1000; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}

/** Listing the folder and the rebuild that follows it, as a restore or a file pick runs them. */
void BM_ListFolder (benchmark::State& state)
{
    const auto picked = folderOf ((FolderKind) state.range (0), (int) state.range (1));
    auto processor = std::make_unique<EqAudioProcessor>();
    const auto heapBefore = heapInUseMiB();

    for (auto _ : state)
    {
        const auto names = processor->loadCustomIRs (picked.getFullPathName());
        processor->rebuildCustomIRs (48000.0);
        benchmark::DoNotOptimize (names.size());
    }
    reportMemory (state, heapBefore);
}

/** Choosing one response of a listed folder: it is built from its file. */
void BM_ChooseOne (benchmark::State& state)
{
    const auto count = (int) state.range (1);
    const auto picked = folderOf ((FolderKind) state.range (0), count);
    auto processor = std::make_unique<EqAudioProcessor>();
    processor->loadCustomIRs (picked.getFullPathName());
    const auto heapBefore = heapInUseMiB();

    int position = 0;
    for (auto _ : state)
    {
        // Another file each time, so that every choice reads and builds one.
        benchmark::DoNotOptimize (processor->customIRAt (position));
        position = (position + 7) % count;
    }
    reportMemory (state, heapBefore);
}

/** A whole state restore naming a file of the folder (no editor is open, so
    nothing but the listing follows), on the message thread or on a thread of
    its own while the message thread delivers its work. */
void BM_RestoreNamingFolder (benchmark::State& state)
{
    const auto picked = folderOf ((FolderKind) state.range (0), (int) state.range (1));
    const bool onHostThread = state.range (2) != 0;
    auto processor = std::make_unique<EqAudioProcessor>();
    const auto blob = stateNaming (*processor, picked);
    const auto heapBefore = heapInUseMiB();

    for (auto _ : state)
    {
        if (! onHostThread)
        {
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
            continue;
        }

        std::atomic<bool> returned { false };
        std::thread host ([&]
        {
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
            returned = true;
        });
        while (! returned.load())
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::yield();
        host.join();
    }
    state.counters["listed"] = (double) processor->customIRPaths.size();
    reportMemory (state, heapBefore);
    pumpMessages();
}
} // namespace

BENCHMARK (BM_ListFolder)
    ->Args ({ smallFiles, 300 })->Args ({ smallFiles, 3000 })->Args ({ smallFiles, 10000 })
    ->Args ({ bigFiles, 500 })->Args ({ linksToHuge, 1000 })->Args ({ linksToSmall, 10000 })
    ->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);
BENCHMARK (BM_ChooseOne)
    ->Args ({ smallFiles, 300 })->Args ({ bigFiles, 500 })->Args ({ linksToHuge, 1000 })
    ->Unit (benchmark::kMillisecond)->Iterations (8)->Repetitions (3);
BENCHMARK (BM_RestoreNamingFolder)
    ->Args ({ smallFiles, 300, 0 })->Args ({ smallFiles, 3000, 0 })->Args ({ smallFiles, 3000, 1 })
    ->Args ({ smallFiles, 10000, 1 })->Args ({ linksToHuge, 1000, 1 })
    ->Unit (benchmark::kMillisecond)->Iterations (1)->Repetitions (3);

int main (int argc, char** argv)
{
    useThrowAwayHome ("tavrel-ir-folder-bench");

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    benchRoot().deleteRecursively();
    return 0;
}
