// The cabinet impulse-response bank: the eighteen embedded responses, the
// WAV files of the user's folder, the two choice boxes that list them, and
// their rebuilding for a new sample rate.
#include "PluginProcessor.h"

#include "BinaryData.h"
#include "DiskNames.h"

#include <userfiles/RegularFileInputStream.h>

#include <algorithm>
#include <cstring>

namespace
{
/** The rate of every embedded response's samples, whatever its header says. */
constexpr double factoryIRRate = 48000.0;
/** The rate assumed for a file whose header the response reader refuses. */
constexpr double fallbackFileRate = 48000.0;
/** Bytes before the samples of an embedded response (its recorded rate). */
constexpr int factoryHeaderBytes = 8;

// A response's gain is weighed over all that a build for any host rate reads,
// so a change of rate never plays a sample the check did not weigh.
static_assert (EqAudioProcessor::lowestSampleRate >= dsp::ImpulseResponse::lowestWeighedRate,
               "the gain check must weigh what a build at the lowest host rate reads");

using ResponsePointer = std::shared_ptr<dsp::ImpulseResponse>;

/** Builds a response; a failure leaves the entry empty rather than throwing into the caller. */
ResponsePointer makeResponse (const dsp::IRData& data, double sampleRate)
{
    try
    {
        return std::make_shared<dsp::ImpulseResponse> (data, sampleRate);
    }
    catch (...)
    {
        return {};
    }
}

ResponsePointer makeResponse (const juce::File& file, double sampleRate)
{
    try
    {
        return std::make_shared<dsp::ImpulseResponse> (file.getFullPathName().toStdString(), sampleRate);
    }
    catch (...)
    {
        return {};
    }
}

/** Little-endian 32-bit floats from byte 8 on; the header's rate is not consulted. */
dsp::IRData decodeFactoryResource (const char* bytes, int size)
{
    dsp::IRData data;
    data.sampleRate = factoryIRRate;
    const auto count = (size_t) (size - factoryHeaderBytes) / 4;
    data.samples.resize (count);
    for (size_t i = 0; i < count; ++i)
    {
        const auto bits = juce::ByteOrder::littleEndianInt (bytes + factoryHeaderBytes + 4 * i);
        std::memcpy (&data.samples[i], &bits, sizeof (float));
    }
    return data;
}

/** The sample rate a WAV file declares. Only the header is read, and only
    from a file the response reader would read too. */
double fileSampleRate (const juce::File& file)
{
    return dsp::wavFileSampleRate (file.getFullPathName().toStdString()).value_or (fallbackFileRate);
}

/** True when a new build of source's data for sampleRate would give exactly
    this entry: its data and rate are the same, and nothing but the bank holds it
    (its entry, and its source too when the entry is the source itself, as a
    freshly read file's is), so it cannot be posted or playing, and clearing
    its history makes it as good as new. Message thread: only that thread posts
    entries, so no other holder can appear meanwhile, and the mailbox hands
    retired entries back to it. */
bool isBuiltFrom (const ResponsePointer& entry, const ResponsePointer& source, double sampleRate)
{
    // A pass-through entry costs nothing to build, and one read from a file
    // reports why it failed where a new build would not.
    const long bankHolders = entry == source ? 2 : 1;
    if (entry == nullptr || entry.use_count() != bankHolders || entry->GetSampleRate() != sampleRate
        || entry->GetWavState() != dsp::ImpulseResponse::WavState::success)
        return false;

    // Bit for bit: the build maps each sample's bits to the same taps.
    const auto& built = entry->GetData();
    const auto& wanted = source->GetData();
    return built.sampleRate == wanted.sampleRate && built.samples.size() == wanted.samples.size()
           && std::memcmp (built.samples.data(), wanted.samples.data(), built.samples.size() * sizeof (float)) == 0;
}

/** Builds an entry again for sampleRate from the raw data of its source. An
    entry that is already what the build would give only forgets its history:
    rebuilding all eighteen embedded responses costs more than a restore's
    other work together. An empty source leaves the entry as it is. */
void rebuildFromSource (ResponsePointer& entry, const ResponsePointer& source, double sampleRate)
{
    if (source == nullptr)
        return;

    if (isBuiltFrom (entry, source, sampleRate))
        entry->Reset();
    else if (auto rebuilt = makeResponse (source->GetData(), sampleRate))
        entry = std::move (rebuilt);
}

void rebuildFromSources (std::vector<ResponsePointer>& responses, const std::vector<ResponsePointer>& sources,
                         double sampleRate)
{
    for (size_t i = 0; i < responses.size() && i < sources.size(); ++i)
        rebuildFromSource (responses[i], sources[i], sampleRate);
}

/** A listed file and its base name, worked out once for the sort. */
struct ListedFile
{
    juce::File file;
    juce::String name;
};

/** The WAV files directly in `folder` (letter case ignored, so "c.WAV" too).
    A file whose name is not text the program can hold is not listed: as a
    string it would name another file after a save and a restore. */
std::vector<juce::File> listCabinetFiles (const juce::File& folder)
{
    auto listing = Service::DiskNames::listFiles (folder, "*.wav", Service::DiskNames::LetterCase::ignored);
    if (! listing.unheldNames.empty())
        juce::Logger::writeToLog ("Tavrel: " + juce::String ((int) listing.unheldNames.size()) + " file(s) in "
                                  + folder.getFullPathName() + " were not listed: their names are not UTF-8 text");
    return std::move (listing.files);
}

/** The custom list's order: base names compared without regard to letter case. */
bool baseNameSortsBefore (const juce::String& a, const juce::String& b)
{
    return a.compareIgnoreCase (b) < 0;
}
} // namespace

void EqAudioProcessor::loadFactoryIR (int index, double sampleRate)
{
    if (index < 1 || index > numFactoryIRs)
        return;

    int size = 0;
    const auto name = "Tavrel_" + juce::String (index) + "_bin";
    const char* bytes = BinaryData::getNamedResource (name.toRawUTF8(), size);

    // A resource without a single sample is treated as missing.
    if (bytes == nullptr || size < factoryHeaderBytes + 4)
        return;

    const auto data = decodeFactoryResource (bytes, size);
    factoryIRs.resize ((size_t) numFactoryIRs);
    factoryIRSources.resize ((size_t) numFactoryIRs);
    factoryIRs[(size_t) index - 1] = makeResponse (data, sampleRate);
    factoryIRSources[(size_t) index - 1] = makeResponse (data, sampleRate);
}

void EqAudioProcessor::loadFactoryIRs()
{
    factoryIRs.assign ((size_t) numFactoryIRs, nullptr);
    factoryIRSources.assign ((size_t) numFactoryIRs, nullptr);
    for (int n = 1; n <= numFactoryIRs; ++n)
        loadFactoryIR (n, factoryIRRate);
}

void EqAudioProcessor::fillFactoryIRList()
{
    factoryIRBox.clear (juce::dontSendNotification);
    for (int n = 1; n <= numFactoryIRs; ++n)
        factoryIRBox.addItem ("Tavrel " + juce::String (n), n);
    factoryIRBox.addItem ("Off", numFactoryIRs + 1);
}

void EqAudioProcessor::rebuildFactoryIRs (double sampleRate)
{
    rebuildFromSources (factoryIRs, factoryIRSources, sampleRate);
}

void EqAudioProcessor::rebuildCustomIRs (double sampleRate)
{
    // Each built position holds a kept build. The positions let go of theirs
    // while it is rebuilt, so that a build can tell whether anything besides
    // the cache (the mailbox, the audio thread) still holds it; only builds
    // are rebuilt, never a position that was not chosen.
    std::vector<std::pair<size_t, const dsp::ImpulseResponse*>> placed;
    for (size_t i = 0; i < customIRs.size(); ++i)
    {
        if (customIRs[i] != nullptr)
            placed.emplace_back (i, customIRs[i].get());
        customIRs[i] = nullptr;
        customIRSources[i] = nullptr;
    }

    for (auto& build : customIRCache.builds())
    {
        const auto* before = build.response.get();
        rebuildFromSource (build.response, build.source, sampleRate);
        for (const auto& [position, response] : placed)
        {
            if (response == before)
            {
                customIRs[position] = build.response;
                customIRSources[position] = build.source;
            }
        }
    }
}

std::shared_ptr<dsp::ImpulseResponse> EqAudioProcessor::customIRAt (int position)
{
    // The bank and its cache belong to the message thread, as the boxes do.
    jassert (MessageThreadRunner::canRunHere());

    if (position < 0 || position >= (int) customIRs.size() || position >= customIRPaths.size())
        return {};

    const auto index = (size_t) position;
    if (customIRs[index] != nullptr)
    {
        customIRCache.findResponse (customIRs[index]); // chosen again: kept longer
        return customIRs[index];
    }

    const auto path = customIRPaths[position];
    const auto stamp = CustomIRCache::FileStamp::of (path);
    auto* build = customIRCache.find (stamp);

    if (build == nullptr)
    {
        // The file is read once, for its own rate; only the source's raw data is
        // read afterwards, and the response for another rate is built from it.
        const juce::File file (path);
        auto source = makeResponse (file, fileSampleRate (file));
        const auto dropped = customIRCache.keep ({ stamp, source, source });

        // A dropped build leaves its position empty; what the mailbox or the
        // audio thread holds of it stays alive through its own pointer.
        for (const auto& old : dropped)
        {
            for (size_t i = 0; i < customIRs.size(); ++i)
            {
                if (customIRs[i] != nullptr && customIRs[i] == old.response)
                {
                    customIRs[i] = nullptr;
                    customIRSources[i] = nullptr;
                }
            }
        }
        build = &customIRCache.builds().front();
    }

    rebuildFromSource (build->response, build->source, currentSampleRate.load());
    customIRs[index] = build->response;
    customIRSources[index] = build->source;
    return customIRs[index];
}

juce::StringArray EqAudioProcessor::loadCustomIRs (const juce::String& path)
{
    // Only an absolute path can name the picked file.
    const juce::File picked = juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();

    if (picked.getFullPathName().isEmpty() || ! userfiles::isRegularFile (picked))
    {
        // The file is gone (or is no regular file, such as a FIFO): the audio
        // thread drops a posted response it has not taken yet and the one it
        // convolves with.
        pendingIR.postClearRequest();
        return {};
    }

    const auto folder = picked.getParentDirectory();
    if (! folder.isDirectory())
        return {};

    std::vector<ListedFile> files;
    for (const auto& file : listCabinetFiles (folder))
        files.push_back ({ file, file.getFileNameWithoutExtension() });

    if (files.empty())
        return {};

    // The order of compareIRFileNames, with each base name worked out once.
    std::stable_sort (files.begin(), files.end(), [] (const ListedFile& a, const ListedFile& b)
    {
        return baseNameSortsBefore (a.name, b.name);
    });

    // Names only: a response is built when its entry is chosen (customIRAt).
    const auto count = files.size();
    customIRs.assign (count, nullptr);
    customIRSources.assign (count, nullptr);
    customIRPaths.clearQuick();
    customIRPaths.ensureStorageAllocated ((int) count);
    customIRBox.clear (juce::dontSendNotification);

    juce::StringArray names;
    names.ensureStorageAllocated ((int) count + 1);
    for (size_t i = 0; i < count; ++i)
    {
        const auto& name = files[i].name;
        if (name.isNotEmpty())
            customIRBox.addItem (name, (int) i + 1);
        names.add (name);
        customIRPaths.add (files[i].file.getFullPathName());
    }

    customIRBox.addItem ("Off", (int) count + 1);
    names.add ("Off");

    // A kept build whose file is listed and unchanged takes its position again.
    std::vector<juce::String> keptPaths;
    for (const auto& build : customIRCache.builds())
        keptPaths.push_back (build.stamp.path);

    // Least recent first, so that each find (which moves its build to the
    // front) leaves the listed builds in their order.
    for (auto it = keptPaths.rbegin(); it != keptPaths.rend(); ++it)
    {
        const auto& keptPath = *it;
        const auto position = customIRPaths.indexOf (keptPath);
        if (position < 0)
            continue;

        if (const auto* build = customIRCache.find (CustomIRCache::FileStamp::of (keptPath)))
        {
            customIRs[(size_t) position] = build->response;
            customIRSources[(size_t) position] = build->source;
        }
    }
    return names;
}

bool EqAudioProcessor::compareIRFileNames (const juce::File& a, const juce::File& b)
{
    return baseNameSortsBefore (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension());
}
