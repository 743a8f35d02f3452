// The cabinet impulse-response bank: the eighteen embedded responses, the
// WAV files of the user's folder, the two choice boxes that list them, and
// their rebuilding for a new sample rate.
#include "PluginProcessor.h"

#include "BinaryData.h"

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
    (the entry list, and the source list when the entry is the source itself, as
    a freshly scanned file's is), so it cannot be posted or playing, and clearing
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

/** Builds every entry again for sampleRate from the raw data of its source. An
    entry that is already what the build would give only forgets its history:
    rebuilding all eighteen embedded responses costs more than a restore's
    other work together. */
void rebuildFromSources (std::vector<ResponsePointer>& responses, const std::vector<ResponsePointer>& sources,
                         double sampleRate)
{
    for (size_t i = 0; i < responses.size() && i < sources.size(); ++i)
    {
        if (sources[i] == nullptr)
            continue;

        if (isBuiltFrom (responses[i], sources[i], sampleRate))
            responses[i]->Reset();
        else if (auto rebuilt = makeResponse (sources[i]->GetData(), sampleRate))
            responses[i] = std::move (rebuilt);
    }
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
    rebuildFromSources (customIRs, customIRSources, sampleRate);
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

    // Letter case is ignored on every platform, so "c.WAV" is listed too.
    juce::Array<juce::File> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*"))
        if (file.getFileName().matchesWildcard ("*.wav", true) && userfiles::isRegularFile (file))
            files.add (file);

    if (files.isEmpty())
        return {};

    std::stable_sort (files.begin(), files.end(), compareIRFileNames);

    const auto count = (size_t) files.size();
    customIRs.assign (count, nullptr);
    customIRSources.assign (count, nullptr);
    customIRPaths.clearQuick();
    customIRBox.clear (juce::dontSendNotification);

    juce::StringArray names;
    for (size_t i = 0; i < count; ++i)
    {
        const auto& file = files.getReference ((int) i);
        const auto name = file.getFileNameWithoutExtension();
        if (name.isNotEmpty())
            customIRBox.addItem (name, (int) i + 1);
        names.add (name);

        // The file is read once: both entries hold the response built for the
        // file's own rate. Only the source's raw data is read afterwards, and
        // a rebuild for another rate gives the bank an object of its own.
        customIRSources[i] = makeResponse (file, fileSampleRate (file));
        customIRs[i] = customIRSources[i];
        customIRPaths.add (file.getFullPathName());
    }

    customIRBox.addItem ("Off", (int) count + 1);
    names.add ("Off");
    return names;
}

bool EqAudioProcessor::compareIRFileNames (const juce::File& a, const juce::File& b)
{
    return a.getFileNameWithoutExtension().compareIgnoreCase (b.getFileNameWithoutExtension()) < 0;
}
