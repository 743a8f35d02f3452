#pragma once

#include <cstddef>
#include <vector>

namespace dsp::detail
{
/**
    Output channels owned by a processor, handed out as an array of channel
    pointers that stays valid until the next call that resizes it.

    Storage is reserved up front so that every request up to the reserved
    channel and frame counts is served without allocating; only a larger
    request grows the storage (and so is not real-time safe).
*/
template <typename T>
class ChannelBuffers
{
public:
    /** Reserves room for numChannels x numFrames samples. Allocates. */
    ChannelBuffers (size_t numChannels, size_t numFrames) { reserve (numChannels, numFrames); }

    /** Grows the reserved room to at least numChannels x numFrames. Allocates when it grows. */
    void reserve (size_t numChannels, size_t numFrames)
    {
        if (numChannels > storage.size())
            storage.resize (numChannels);

        if (numFrames > framesReserved)
            framesReserved = numFrames;

        for (auto& channel : storage)
            if (channel.size() < framesReserved)
                channel.resize (framesReserved, T {});

        pointers.resize (storage.size(), nullptr);
        for (size_t c = 0; c < storage.size(); ++c)
            pointers[c] = storage[c].data();
    }

    /** Channel pointers for numChannels x numFrames samples (contents unspecified).
        Real-time safe while the request stays within the reserved room. */
    T** prepare (size_t numChannels, size_t numFrames)
    {
        if (numChannels > storage.size() || numFrames > framesReserved)
            reserve (numChannels, numFrames);
        return pointers.data();
    }

    /** The channel pointers of the last prepare(). */
    T** get() noexcept { return pointers.data(); }

private:
    std::vector<std::vector<T>> storage;
    std::vector<T*> pointers;
    size_t framesReserved = 0;
};

/** Channels and frames every processor reserves at construction: a stereo
    block of the engine's largest block size. */
inline constexpr size_t reservedChannels = 2;
inline constexpr size_t reservedFrames = 8192;
} // namespace dsp::detail
