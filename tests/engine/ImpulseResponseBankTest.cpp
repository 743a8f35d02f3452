/*
 * Checks the processor's banks of cabinet responses. The eighteen factory responses are held both
 * as sources and as built entries. Custom responses are listed from the WAV files in a folder:
 * loadCustomIRs reads names only, customIRAt builds a position for the current rate when it is
 * chosen, and customIRCache limits how many builds are kept. rebuildFactoryIRs and
 * rebuildCustomIRs make entries for a new rate. A response that is also held elsewhere, posted in
 * pendingIR or taken by the audio thread, is replaced rather than changed. Further cases cover
 * broken, special and changed files, and the order used to sort names.
 */
#include "PresetTestEnvironment.h"
#include "support/FilesOpenedIn.h"
#include "support/SpecialFiles.h"
#include "support/TestWavFiles.h"
#include "support/Watchdog.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>

using tavrel::test::ScopedPresetFolders;

namespace
{
void writeWav (const juce::File& file, double rate, int numSamples = 64, int channels = 1)
{
    // Because this helper returns void, a failed ASSERT only leaves the helper; the calling test
    // goes on.
    ASSERT_TRUE (tavrel::test::writeImpulseWav (file, rate, numSamples, channels, 0.5f));
}

std::vector<std::pair<int, juce::String>> itemsOf (const juce::ComboBox& box)
{
    std::vector<std::pair<int, juce::String>> items;
    for (int i = 0; i < box.getNumItems(); ++i)
        items.emplace_back (box.getItemId (i), box.getItemText (i));
    return items;
}

/** Runs a short block through a response and returns its output. */
std::vector<double> respond (dsp::ImpulseResponse& response)
{
    // A four-sample unit impulse. Process keeps history, so calling respond also changes what the
    // response will output next.
    std::vector<double> signal { 1.0, 0.0, 0.0, 0.0 };
    double* channels[] = { signal.data() };
    // The output is copied into a vector so that two responses can be compared with EXPECT_EQ.
    double** out = response.Process (channels, 1, signal.size());
    return { out[0], out[0] + signal.size() };
}

class ImpulseResponseBankTest : public ::testing::Test
{
protected:
    ScopedPresetFolders folders;
    std::unique_ptr<EqAudioProcessor> processor = std::make_unique<EqAudioProcessor>();

    /** b.wav, A.wav, c.WAV, notes.txt and a sub-folder with d.wav. */
    juce::File makeExampleFolder()
    {
        const auto folder = folders.root.getChildFile ("irs");
        // The rates go with the files in the order listed above: b at 48 kHz, A at 44.1 kHz, c at
        // 96 kHz and d at 48 kHz. The rebuild test relies on A and c.
        EXPECT_TRUE (tavrel::test::writeExampleIRFolder (folder, { { 48000.0 }, { 44100.0 }, { 96000.0 }, { 48000.0 } }, 0.5f));
        return folder;
    }

    void drainPendingIR()
    {
        std::shared_ptr<dsp::ImpulseResponse> taken;
        processor->pendingIR.takeInto (taken);
    }
};
} // namespace

TEST_F (ImpulseResponseBankTest, aNewProcessorListsTheEighteenFactoryResponsesAndOffAndNoCustomOnes)
{
    const auto items = itemsOf (processor->factoryIRBox);
    // Ids 1 to 18 are "Tavrel n", and id 19 is "Off".
    ASSERT_EQ (items.size(), 19u);
    for (int n = 1; n <= 18; ++n)
        EXPECT_EQ (items[(size_t) n - 1], std::make_pair (n, "Tavrel " + juce::String (n)));
    EXPECT_EQ (items.back(), std::make_pair (19, juce::String ("Off")));
    EXPECT_EQ (processor->factoryIRBox.getTextWhenNothingSelected(), "Factory IRs");

    EXPECT_EQ (processor->customIRBox.getNumItems(), 0);
    EXPECT_EQ (processor->customIRBox.getTextWhenNothingSelected(), "Custom IRs");
    EXPECT_TRUE (processor->customIRs.empty());

    ASSERT_EQ (processor->factoryIRs.size(), 18u);
    ASSERT_EQ (processor->factoryIRSources.size(), 18u);
    for (size_t i = 0; i < 18; ++i)
    {
        ASSERT_NE (processor->factoryIRs[i], nullptr) << i;
        EXPECT_EQ (processor->factoryIRs[i]->GetSampleRate(), 48000.0);
        EXPECT_EQ (processor->factoryIRSources[i]->GetData().sampleRate, 48000.0);
    }
    // The embedded layout: an 8-byte rate, then the samples.
    EXPECT_EQ (processor->factoryIRSources[0]->GetData().samples.size(), 24001u);
    EXPECT_EQ (processor->factoryIRSources[4]->GetData().samples.size(), 24000u);
}

TEST_F (ImpulseResponseBankTest, aFolderScanListsItsWavFilesSortedWithoutLetterCaseAndAddsOff)
{
    const auto folder = makeExampleFolder();
    // Any file in a folder stands for the folder: picking b.wav lists every WAV file beside it.
    const auto names = processor->loadCustomIRs (folder.getChildFile ("b.wav").getFullPathName());

    // notes.txt and the sub-folder's d.wav are left out. Sorting ignores case, so A comes before
    // b, and Off is added last as id 4.
    EXPECT_EQ (names, juce::StringArray ({ "A", "b", "c", "Off" }));
    const std::vector<std::pair<int, juce::String>> expected { { 1, "A" }, { 2, "b" }, { 3, "c" }, { 4, "Off" } };
    EXPECT_EQ (itemsOf (processor->customIRBox), expected);
    // The scan selects nothing in the box, not even the file it was given.
    EXPECT_EQ (processor->customIRBox.getSelectedId(), 0);

    ASSERT_EQ (processor->customIRPaths.size(), 3);
    EXPECT_EQ (processor->customIRPaths[0], folder.getChildFile ("A.wav").getFullPathName());
    EXPECT_EQ (processor->customIRPaths[2], folder.getChildFile ("c.WAV").getFullPathName());
    ASSERT_EQ (processor->customIRs.size(), 3u);
    ASSERT_EQ (processor->customIRSources.size(), 3u);
    // The mailbox must not hold a response and a clearing request at the same time.
    EXPECT_FALSE (processor->pendingIR.hasPending() && processor->pendingIR.isClearRequestPending());
}

TEST_F (ImpulseResponseBankTest, aPathThatNamesNoFileClearsTheCabinetAndKeepsTheList)
{
    const auto folder = makeExampleFolder();
    processor->loadCustomIRs (folder.getChildFile ("b.wav").getFullPathName());
    const auto listed = itemsOf (processor->customIRBox);

    const auto deleted = folder.getChildFile ("gone.wav");
    // The file is written and then deleted, so the path once named a real WAV file.
    writeWav (deleted, 48000.0);
    deleted.deleteFile();

    // Four paths that name no readable file: empty, a folder, a deleted file and a relative name.
    // Each must clear the cabinet but keep the earlier list and its three entries.
    for (const auto& path : { juce::String(), folder.getFullPathName(), deleted.getFullPathName(), juce::String ("relative.wav") })
    {
        drainPendingIR();
        EXPECT_TRUE (processor->loadCustomIRs (path).isEmpty()) << path;
        EXPECT_TRUE (processor->pendingIR.isClearRequestPending()) << path;
        EXPECT_EQ (itemsOf (processor->customIRBox), listed) << path;
        EXPECT_EQ (processor->customIRs.size(), 3u) << path;
    }
}

TEST_F (ImpulseResponseBankTest, aFileInAFolderWithoutWavFilesChangesNothing)
{
    const auto example = makeExampleFolder();
    processor->loadCustomIRs (example.getChildFile ("b.wav").getFullPathName());
    const auto listed = itemsOf (processor->customIRBox);

    const auto textOnly = folders.root.getChildFile ("text");
    textOnly.createDirectory();
    textOnly.getChildFile ("readme.txt").replaceWithText ("no responses here");
    drainPendingIR();

    // A folder with no WAV files does not count as a new list: nothing is posted, not even a
    // clear, and the three earlier paths stay.
    EXPECT_TRUE (processor->loadCustomIRs (textOnly.getChildFile ("readme.txt").getFullPathName()).isEmpty());
    EXPECT_FALSE (processor->pendingIR.hasPending());
    EXPECT_EQ (itemsOf (processor->customIRBox), listed);
    EXPECT_EQ (processor->customIRPaths.size(), 3);
}

TEST_F (ImpulseResponseBankTest, rebuildingAt44100KeepsEveryPositionAndIdAndLeavesThePostedResponseAlone)
{
    const auto folder = makeExampleFolder();
    processor->loadCustomIRs (folder.getChildFile ("b.wav").getFullPathName());
    // Each position is built so that the rebuild has entries to work on.
    for (int i = 0; i < 3; ++i)
        processor->customIRAt (i);
    const auto factoryItems = itemsOf (processor->factoryIRBox);
    const auto customItems = itemsOf (processor->customIRBox);
    const auto paths = processor->customIRPaths;

    drainPendingIR();
    const auto posted = processor->factoryIRs[3];
    // The mailbox now holds factoryIRs[3], so the rebuild must replace that entry rather than
    // change it.
    processor->pendingIR.post (posted);

    processor->rebuildFactoryIRs (44100.0);
    processor->rebuildCustomIRs (44100.0);

    EXPECT_EQ (itemsOf (processor->factoryIRBox), factoryItems);
    EXPECT_EQ (itemsOf (processor->customIRBox), customItems);
    EXPECT_EQ (processor->customIRPaths, paths);
    ASSERT_EQ (processor->factoryIRs.size(), 18u);
    ASSERT_EQ (processor->customIRs.size(), 3u);
    for (const auto& response : processor->factoryIRs)
        EXPECT_EQ (response->GetSampleRate(), 44100.0);
    for (const auto& response : processor->customIRs)
        EXPECT_EQ (response->GetSampleRate(), 44100.0);

    // Position i still holds file i: the sources' raw data did not move.
    EXPECT_EQ (processor->customIRSources[0]->GetData().sampleRate, 44100.0);
    EXPECT_EQ (processor->customIRSources[2]->GetData().sampleRate, 96000.0);

    // The bank has a new entry 3, while the mailbox still holds the old build at 48 kHz.
    EXPECT_NE (processor->factoryIRs[3], posted);
    EXPECT_EQ (processor->pendingIR.peekPending(), posted);
    EXPECT_EQ (posted->GetSampleRate(), 48000.0);
}

// A rebuild for the rate an entry already has may keep the entry: whatever
// it keeps must sound exactly like a new build, history included.
TEST_F (ImpulseResponseBankTest, everyRebuildLeavesEntriesThatSoundLikeANewBuildOfTheirSource)
{
    const auto folder = makeExampleFolder();
    processor->loadCustomIRs (folder.getChildFile ("b.wav").getFullPathName());
    const auto chooseAll = [this]
    {
        for (int i = 0; i < 3; ++i)
            processor->customIRAt (i);
    };

    const auto expectNewBuilds = [this] (double rate, const char* step)
    {
        // Every entry in both banks must match a fresh build from its source at that rate in
        // sample rate, taps and impulse output. An entry that was kept but still carries leftover
        // history fails the output check.
        for (auto* bank : { &processor->factoryIRs, &processor->customIRs })
        {
            const auto& sources = bank == &processor->factoryIRs ? processor->factoryIRSources : processor->customIRSources;
            for (size_t i = 0; i < bank->size(); ++i)
            {
                dsp::ImpulseResponse fresh (sources[i]->GetData(), rate);
                auto& entry = *(*bank)[i];
                EXPECT_EQ (entry.GetSampleRate(), rate) << step << " " << i;
                EXPECT_EQ (entry.GetTaps(), fresh.GetTaps()) << step << " " << i;
                EXPECT_EQ (respond (entry), respond (fresh)) << step << " " << i;
            }
        }
    };
    // Every entry carries the tail of a loud signal into the next rebuild.
    const auto playThroughEveryEntry = [this]
    {
        // 300 samples at 0.8 leave state in each entry, which any kept entry would still carry
        // into respond.
        std::vector<double> loud (300, 0.8);
        double* channels[] = { loud.data() };
        for (auto* bank : { &processor->factoryIRs, &processor->customIRs })
            for (auto& entry : *bank)
                entry->Process (channels, 1, loud.size());
    };

    // A file at the rate asked for (b.wav) is read once: its entry is its
    // source, and a rebuild for that rate keeps it, unless it is posted.
    drainPendingIR();
    chooseAll();
    // b.wav is already at 48 kHz, the bank's rate, so its entry is the source object itself.
    EXPECT_EQ (processor->customIRs[1], processor->customIRSources[1]);
    const std::weak_ptr<dsp::ImpulseResponse> built = processor->customIRs[1];
    processor->rebuildCustomIRs (48000.0);
    expectNewBuilds (48000.0, "built, then the same rate");
    // The weak pointer still leads to the current entry, so the same-rate rebuild reused it.
    EXPECT_EQ (built.lock(), processor->customIRs[1]) << "the source at the rate asked for is not built twice";

    const auto postedBuilt = processor->customIRs[1];
    processor->pendingIR.post (postedBuilt);
    processor->rebuildFactoryIRs (48000.0);
    processor->rebuildCustomIRs (48000.0);
    expectNewBuilds (48000.0, "built, posted, then the same rate");
    // Once the mailbox holds that entry, even a same-rate rebuild must make a new one.
    EXPECT_NE (processor->customIRs[1], postedBuilt);
    drainPendingIR();

    // Repeating each rate makes both a rate change and a same-rate rebuild follow entries that
    // have been played.
    for (const double rate : { 44100.0, 44100.0, 48000.0, 48000.0 })
    {
        playThroughEveryEntry();
        processor->rebuildFactoryIRs (rate);
        processor->rebuildCustomIRs (rate);
        expectNewBuilds (rate, "rebuilt");
    }

    // An entry someone still holds (posted, or playing) is replaced, never touched.
    drainPendingIR();
    const auto posted = processor->factoryIRs[3];
    processor->pendingIR.post (posted);
    const std::weak_ptr<dsp::ImpulseResponse> notHeld = processor->factoryIRs[4];
    processor->rebuildFactoryIRs (48000.0);
    EXPECT_NE (processor->factoryIRs[3], posted);
    // Entry 4 is held only by the bank, so the same-rate rebuild keeps it.
    EXPECT_EQ (notHeld.lock(), processor->factoryIRs[4]) << "an entry nobody holds is kept, not built again";
}

TEST_F (ImpulseResponseBankTest, brokenAndUnusualWavFilesStillGetTheirPlaceAndNeverSilenceTheCabinet)
{
    const auto folder = folders.root.getChildFile ("odd");
    folder.createDirectory();
    // Alongside real 32-bit and stereo files, the folder holds text named .wav, an empty file, the
    // first 44 bytes of a 16-bit file and thirty seconds of audio.
    const auto samples = juce::File (TAVREL_TEST_DATA_DIR).getChildFile ("dsptools/wav");
    samples.getChildFile ("pcm32.wav").copyFileTo (folder.getChildFile ("int32.wav"));
    samples.getChildFile ("stereo16.wav").copyFileTo (folder.getChildFile ("stereo.wav"));
    folder.getChildFile ("corrupt.wav").replaceWithText ("RIFF....WAVEnothing useful");
    folder.getChildFile ("empty.wav").create();
    juce::MemoryBlock pcm16;
    samples.getChildFile ("pcm16.wav").loadFileAsData (pcm16);
    folder.getChildFile ("truncated.wav").replaceWithData (pcm16.getData(), 44);
    writeWav (folder.getChildFile ("verylong.wav"), 48000.0, 48000 * 30);

    // Every .wav file is listed, broken or not, in case-insensitive order with Off last.
    const auto names = processor->loadCustomIRs (folder.getChildFile ("empty.wav").getFullPathName());
    EXPECT_EQ (names, juce::StringArray ({ "corrupt", "empty", "int32", "stereo", "truncated", "verylong", "Off" }));
    ASSERT_EQ (processor->customIRs.size(), 6u);

    // Held here, since the bank keeps only the few built last.
    std::vector<std::shared_ptr<dsp::ImpulseResponse>> built;
    for (int i = 0; i < 6; ++i)
        built.push_back (processor->customIRAt (i));

    const std::vector<double> unchanged { 1.0, 0.0, 0.0, 0.0 };
    // Positions 0, 1 and 4 are the corrupt, empty and truncated files. They must pass the impulse
    // through unchanged instead of silencing it.
    for (size_t i : { 0u, 1u, 4u })
    {
        ASSERT_NE (built[i], nullptr);
        EXPECT_EQ (respond (*built[i]), unchanged) << names[(int) i];
    }

    // A 32-bit integer file keeps its polarity; a stereo file uses its first channel.
    EXPECT_NEAR (built[2]->GetData().samples[0], 0.5, 1e-6);
    EXPECT_NEAR (built[3]->GetData().samples[1], 0.25, 1e-4);
    EXPECT_GT (respond (*built[2])[0], 0.0);

    // Thirty seconds of file, but only what can reach the response is read.
    const auto longData = built[5]->GetData();
    // Well under 48000 of the file's 1.44 million samples (48000 × 30) are read, and the taps stop
    // at maxTaps.
    EXPECT_LT (longData.samples.size(), 48000u);
    EXPECT_EQ (built[5]->GetTaps().size(), dsp::ImpulseResponse::maxTaps);
}

#if ! JUCE_WINDOWS // FIFOs and device links are POSIX's
TEST_F (ImpulseResponseBankTest, aFolderOfHostileFilesScansAndRebuildsPromptlyAndListsOnlyRegularFiles)
{
    using tavrel::test::WavHeader;
    const auto folder = folders.root.getChildFile ("hostile");
    folder.createDirectory();
    const auto good = folder.getChildFile ("good.wav");
    writeWav (good, 48000.0);

    // Regular files whose headers are refused: listed, but they pass the signal through.
    const std::pair<const char*, WavHeader> refused[] {
        { "wide.wav", { 3, 1441, 48000, 32, 16, 2 } }, // the framework's reader would loop without end
        { "slow.wav", { 1, 1, 1, 16, 16, 4096 } },     // the resampler would crawl
    };
    for (const auto& [name, header] : refused)
    {
        const auto bytes = tavrel::test::wavBytes (header);
        ASSERT_TRUE (folder.getChildFile (name).replaceWithData (bytes.getData(), bytes.getSize()));
    }

    // Special files: never opened, never listed.
    const auto fifo = folder.getChildFile ("fifo.wav");
    ASSERT_TRUE (tavrel::test::makeFifo (fifo));
    ASSERT_TRUE (tavrel::test::makeLink (folder.getChildFile ("piped.wav"), fifo.getFullPathName()));
    ASSERT_TRUE (tavrel::test::makeLink (folder.getChildFile ("zero.wav"), "/dev/zero"));
    ASSERT_TRUE (tavrel::test::makeLink (folder.getChildFile ("random.wav"), "/dev/urandom"));
    ASSERT_TRUE (tavrel::test::makeLink (folder.getChildFile ("linked.wav"), good.getFullPathName()));

    // The watchdog covers the scan and rebuild below, which must not hang on the FIFO or the
    // device links.
    const tavrel::test::Watchdog watchdog ("scanning a folder of hostile files");
    const auto names = processor->loadCustomIRs (good.getFullPathName());
    // The FIFO and the links to it and to devices are dropped. The link to a regular file stays
    // and is sorted under its own name.
    EXPECT_EQ (names, juce::StringArray ({ "good", "linked", "slow", "wide", "Off" }));
    for (int i = 0; i < 4; ++i)
        processor->customIRAt (i);
    processor->rebuildCustomIRs (44100.0);
    ASSERT_EQ (processor->customIRs.size(), 4u);

    const std::vector<double> unchanged { 1.0, 0.0, 0.0, 0.0 };
    for (size_t i = 0; i < 4; ++i)
    {
        ASSERT_NE (processor->customIRs[i], nullptr);
        EXPECT_EQ (processor->customIRs[i]->GetSampleRate(), 44100.0);
        // good and linked (positions 0 and 1) must change the impulse; slow and wide (2 and 3)
        // must pass it through unchanged.
        EXPECT_EQ (respond (*processor->customIRs[i]) == unchanged, i >= 2) << names[(int) i];
    }
    // The listed path is the link's own path, not its target.
    EXPECT_EQ (processor->customIRPaths[1], folder.getChildFile ("linked.wav").getFullPathName());

    // Picking a special file is picking no file: the cabinet is cleared, the list stays.
    for (const char* name : { "fifo.wav", "piped.wav", "zero.wav" })
    {
        drainPendingIR();
        EXPECT_TRUE (processor->loadCustomIRs (folder.getChildFile (name).getFullPathName()).isEmpty()) << name;
        EXPECT_TRUE (processor->pendingIR.isClearRequestPending()) << name;
        EXPECT_EQ (processor->customIRs.size(), 4u) << name;
    }
    // After the attempts to pick it, the FIFO is still a FIFO.
    EXPECT_EQ (tavrel::test::kindOf (fifo), "fifo");
}
#endif

// What a folder costs is set by what is played: the scan reads names only, a
// response is built when chosen, and the bank keeps only the few built last.
namespace
{
/** The response the bank built for a file before responses were built on
    demand: read for the file's own rate, then built again from its raw data
    when the bank's rate differs. */
std::unique_ptr<dsp::ImpulseResponse> eagerBuild (const juce::File& file, double rate)
{
    const auto path = file.getFullPathName().toStdString();
    // A file whose rate cannot be read is read as 48 kHz.
    auto read = std::make_unique<dsp::ImpulseResponse> (path, dsp::wavFileSampleRate (path).value_or (48000.0));
    // The read object is returned as it is only when it is already at rate and the read succeeded.
    // Otherwise its raw data is built again for rate.
    if (read->GetSampleRate() == rate && read->GetWavState() == dsp::ImpulseResponse::WavState::success)
        return read;
    return std::make_unique<dsp::ImpulseResponse> (read->GetData(), rate);
}

size_t builtPositions (const EqAudioProcessor& p)
{
    // Counts the positions that hold a build. Null means listed but never built, or dropped by the
    // cache.
    return (size_t) std::count_if (p.customIRs.begin(), p.customIRs.end(), [] (const auto& r) { return r != nullptr; });
}
} // namespace

TEST_F (ImpulseResponseBankTest, aListedFolderBuildsNothingUntilAResponseIsChosenAndThenSoundsAsBefore)
{
    const auto folder = folders.root.getChildFile ("lazy");
    folder.createDirectory();
    writeWav (folder.getChildFile ("a 44k.wav"), 44100.0, 300);
    writeWav (folder.getChildFile ("b 48k.wav"), 48000.0, 300);
    writeWav (folder.getChildFile ("c 96k.wav"), 96000.0, 300);
    writeWav (folder.getChildFile ("d long.wav"), 48000.0, 48000 * 2);
    folder.getChildFile ("e corrupt.wav").replaceWithText ("RIFF....WAVEnothing useful");

    for (const double rate : { 48000.0, 44100.0 })
    {
        const tavrel::test::Watchdog watchdog ("building chosen custom responses");
        // A new processor for each rate, so builds made at the other rate cannot be counted.
        processor = std::make_unique<EqAudioProcessor>(); // nothing kept from the other rate
        processor->prepareToPlay (rate, 256);
        // Records the files in the folder that are opened while it exists. The ASSERT below
        // requires it to be watching wherever watching is available, so that an empty list means
        // something.
        tavrel::test::FilesOpenedIn listing (folder);
        const auto names = processor->loadCustomIRs (folder.getChildFile ("b 48k.wav").getFullPathName());
        processor->rebuildCustomIRs (rate);
        // Six names: the five files and Off.
        ASSERT_EQ (names.size(), 6) << rate;
        EXPECT_EQ (builtPositions (*processor), 0u) << rate << ": listing builds nothing";
        ASSERT_EQ (listing.isWatching(), tavrel::test::FilesOpenedIn::available);
        EXPECT_TRUE (listing.names().empty()) << rate << ": listing opens no file";

        for (int i = 0; i < 5; ++i)
        {
            tavrel::test::FilesOpenedIn choosing (folder);
            const auto chosen = processor->customIRAt (i);
            // The check on which file was opened applies only where opens can be watched.
            if (choosing.isWatching())
            {
                EXPECT_EQ (choosing.names(), std::set<juce::String> { juce::File (processor->customIRPaths[i]).getFileName() })
                    << rate << ": choosing " << names[i] << " reads that file alone";
            }
            // chosen must match an eager build of the same file in taps and impulse output.
            const auto expected = eagerBuild (juce::File (processor->customIRPaths[i]), rate);
            ASSERT_NE (chosen, nullptr) << rate << " " << names[i];
            EXPECT_EQ (chosen, processor->customIRs[(size_t) i]) << rate << " " << names[i];
            EXPECT_EQ (chosen->GetSampleRate(), rate) << rate << " " << names[i];
            EXPECT_EQ (chosen->GetTaps(), expected->GetTaps()) << rate << " " << names[i];
            EXPECT_EQ (respond (*chosen), respond (*expected)) << rate << " " << names[i];
            // No choice may ever leave more built positions than the cache can hold.
            EXPECT_LE (builtPositions (*processor), processor->customIRCache.capacity()) << rate;
        }

        // -1 and 5, the Off item, both name no position.
        EXPECT_EQ (processor->customIRAt (-1), nullptr);
        EXPECT_EQ (processor->customIRAt (5), nullptr) << "the \"Off\" item names no response";
    }
}

TEST_F (ImpulseResponseBankTest, theBankKeepsOnlyTheFewBuiltLastAndNeverFreesWhatIsPostedOrPlaying)
{
    const auto folder = folders.root.getChildFile ("many");
    folder.createDirectory();
    const auto capacity = (int) processor->customIRCache.capacity();
    // capacity + 3 files, each with 100 + i samples, so every build differs from the others.
    for (int i = 0; i < capacity + 3; ++i)
        writeWav (folder.getChildFile ("cab " + juce::String (i) + ".wav"), 48000.0, 100 + i);
    processor->loadCustomIRs (folder.getChildFile ("cab 0.wav").getFullPathName());

    // cab 0 plays (the audio thread took it), cab 1 waits in the mailbox.
    std::shared_ptr<dsp::ImpulseResponse> playing;
    // cab 0 is posted and then taken, as the audio thread would. cab 1 is posted and left in the
    // mailbox.
    processor->pendingIR.post (processor->customIRAt (0));
    processor->pendingIR.takeInto (playing);
    processor->pendingIR.post (processor->customIRAt (1));
    const std::weak_ptr<dsp::ImpulseResponse> playingBuild = playing;
    const std::weak_ptr<dsp::ImpulseResponse> postedBuild = processor->customIRs[1];
    const std::weak_ptr<dsp::ImpulseResponse> unheldBuild = processor->customIRAt (2);

    // Building positions 3 to capacity + 2 pushes out the three positions built first.
    for (int i = 3; i < capacity + 3; ++i)
        processor->customIRAt (i);

    EXPECT_EQ (builtPositions (*processor), (size_t) capacity);
    for (size_t i : { 0u, 1u, 2u })
        EXPECT_EQ (processor->customIRs[i], nullptr) << i << " was built longest ago";
    EXPECT_TRUE (unheldBuild.expired()) << "a dropped build nobody holds is freed";
    EXPECT_FALSE (playingBuild.expired()) << "the audio thread's response stays alive";
    EXPECT_FALSE (postedBuild.expired()) << "the posted response stays alive";
    EXPECT_EQ (processor->pendingIR.peekPending(), postedBuild.lock());

    // Chosen again, a dropped entry is built anew and sounds the same.
    const auto again = processor->customIRAt (0);
    // Built anew, position 0 is a different object with the same taps.
    EXPECT_NE (again, playing);
    EXPECT_EQ (again->GetTaps(), playing->GetTaps());

    // Choosing a built entry again keeps it longer than the others.
    processor->customIRAt (4);
    processor->customIRAt (1);
    EXPECT_NE (processor->customIRs[4], nullptr);
}

TEST_F (ImpulseResponseBankTest, aRescanKeepsTheBuildsOfUnchangedFilesAndARateChangeRebuildsOnlyThose)
{
    const auto folder = makeExampleFolder();
    const auto picked = folder.getChildFile ("b.wav").getFullPathName();
    processor->loadCustomIRs (picked);
    const auto a = processor->customIRAt (0);
    const auto b = processor->customIRAt (1);

    processor->loadCustomIRs (picked);
    // Rescanning the same unchanged folder keeps the builds of A and b and leaves c unbuilt.
    EXPECT_EQ (processor->customIRs[0], a) << "an unchanged file is not read again";
    EXPECT_EQ (processor->customIRs[1], b);
    EXPECT_EQ (processor->customIRs[2], nullptr);

    // A file replaced by one of the same size but other samples is read again.
    const auto aFile = folder.getChildFile ("A.wav");
    const auto sizeBefore = aFile.getSize();
    // Same length, rate layout and channel count, so the size stays the same while the samples
    // become -0.25. A check on size alone would miss the change.
    ASSERT_TRUE (tavrel::test::writeImpulseWav (aFile, 44100.0, 64, 1, -0.25f));
    ASSERT_EQ (aFile.getSize(), sizeBefore);
    processor->loadCustomIRs (picked);
    EXPECT_EQ (processor->customIRs[0], nullptr);
    EXPECT_EQ (processor->customIRs[1], b);
    EXPECT_NEAR (processor->customIRAt (0)->GetData().samples[0], -0.25, 1e-6);

    // Only what is built follows the rate; the rest is built for it when chosen.
    processor->rebuildCustomIRs (44100.0);
    EXPECT_EQ (processor->customIRs[0]->GetSampleRate(), 44100.0);
    EXPECT_EQ (processor->customIRs[1]->GetSampleRate(), 44100.0);
    EXPECT_EQ (processor->customIRs[2], nullptr);
    EXPECT_EQ (processor->customIRs[1]->GetTaps(), eagerBuild (folder.getChildFile ("b.wav"), 44100.0)->GetTaps());
}

TEST (ImpulseResponseBankOrder, comparesBaseNamesIgnoringLetterCaseWithPrefixesFirst)
{
    struct Case { const char* a; const char* b; bool aFirst; };
    const Case cases[] {
        { "/irs/A.wav", "/irs/b.wav", true },
        { "/irs/b.wav", "/irs/A.wav", false },
        { "/irs/a.wav", "/irs/A.WAV", false },      // equal names
        { "/irs/cab.wav", "/irs/cab 4x12.wav", true }, // a prefix sorts first
        { "/irs/a.b.wav", "/irs/a.wav", false },    // base names "a.b" and "a"
        { "/irs/.wav", "/irs/a.wav", true },        // base name ".wav"
        { "/irs/Z.wav", "/other/a.wav", false },    // the folder does not count
    };
    // The comparison is strict: for equal names, such as a.wav and A.WAV, it gives false.
    for (const auto& c : cases)
        EXPECT_EQ (EqAudioProcessor::compareIRFileNames (juce::File (c.a), juce::File (c.b)), c.aFirst) << c.a << " vs " << c.b;
}
