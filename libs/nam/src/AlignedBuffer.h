#pragma once

#include "Kernels.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace nam::detail
{
/** A zero-initialised float array whose start is aligned for the vector kernels.
    Allocates only on construction; moving it keeps the storage. */
class AlignedBuffer
{
public:
    AlignedBuffer() = default;

    explicit AlignedBuffer(std::size_t numFloats)
        : data(numFloats > 0 ? static_cast<float*>(::operator new[](numFloats * sizeof(float), std::align_val_t { kByteAlignment })) : nullptr),
          length(numFloats)
    {
        clear();
    }

    [[nodiscard]] float* get() noexcept { return data.get(); }
    [[nodiscard]] const float* get() const noexcept { return data.get(); }
    [[nodiscard]] std::size_t size() const noexcept { return length; }

    void clear() noexcept
    {
        if (length > 0)
            std::memset(data.get(), 0, length * sizeof(float));
    }

private:
    struct Release
    {
        void operator()(float* p) const noexcept { ::operator delete[](p, std::align_val_t { kByteAlignment }); }
    };

    std::unique_ptr<float[], Release> data;
    std::size_t length = 0;
};
} // namespace nam::detail
