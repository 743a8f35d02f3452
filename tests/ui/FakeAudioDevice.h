/*
 * Supplies an audio device type whose single device opens at whatever rate and buffer size it is
 * asked for and then reports those values back, so a juce::AudioDeviceManager can be initialised
 * and reconfigured in tests without hardware. openFakeDevice registers the type and initialises
 * the manager, which asks the type for names and calls createDevice, open, start and stop on the
 * result. The device keeps its channel masks, rate, buffer size and open and playing flags in
 * plain members. It drops the callback passed to start, so no audio block is ever delivered.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

namespace tavrel::test
{
/** An audio device that opens at any rate and buffer size and never calls back:
    lets tests drive a real juce::AudioDeviceManager without a sound card. */
class FakeAudioDevice : public juce::AudioIODevice
{
public:
    FakeAudioDevice() : juce::AudioIODevice ("Fake Device", "Fake") {}

    juce::StringArray getOutputChannelNames() override { return { "Out 1", "Out 2", "Out 3" }; }
    juce::StringArray getInputChannelNames() override { return { "In 1", "In 2", "In 3" }; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512 }; }
    int getDefaultBufferSize() override { return 512; }

    juce::String open (const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate, int bufferSize) override
    {
        activeInputs = inputs;
        activeOutputs = outputs;
        // A rate or buffer size of zero or below falls back to 48000 Hz or the 512-sample default,
        // so a request for "any" still yields a usable setup.
        sampleRate = rate > 0 ? rate : 48000.0;
        bufferSizeSamples = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        opened = true;
        return {};
    }

    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // The callback is discarded: only setup changes, never processing, can be observed through
    // this device.
    void start (juce::AudioIODeviceCallback*) override { playing = true; }
    void stop() override { playing = false; }
    bool isPlaying() override { return playing; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return bufferSizeSamples; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return activeInputs; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeInputs, activeOutputs;
    // These defaults match getDefaultBufferSize, so queries made before open report 48000 Hz and
    // 512 samples.
    double sampleRate = 48000.0;
    int bufferSizeSamples = 512;
    bool opened = false, playing = false;
};

class FakeAudioDeviceType : public juce::AudioIODeviceType
{
public:
    FakeAudioDeviceType() : juce::AudioIODeviceType ("Fake") {}

    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool) const override { return { "Fake Device" }; }
    int getDefaultDeviceIndex (bool) const override { return 0; }
    // Any non-null device maps to index 0, the only name getDeviceNames lists; null gives -1.
    int getIndexOfDevice (juce::AudioIODevice* device, bool) const override { return device != nullptr ? 0 : -1; }
    // One device name serves as both the input and the output device.
    bool hasSeparateInputsAndOutputs() const override { return false; }
    // Both names are ignored: each call makes a new device, owned by the caller.
    juce::AudioIODevice* createDevice (const juce::String&, const juce::String&) override { return new FakeAudioDevice(); }
};

/** A device manager whose only device type is the fake one, opened with two
    inputs and two outputs at its default 512-sample buffer. */
inline void openFakeDevice (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<FakeAudioDeviceType>());
    // Requests two input and two output channels with no saved settings; false turns off the
    // fallback to a default device if opening fails.
    manager.initialise (2, 2, nullptr, false);
}
} // namespace tavrel::test
