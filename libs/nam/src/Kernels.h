#pragma once

// Vectorised building blocks of the WaveNet runtime. The same source is compiled once per
// instruction-set level (KernelsImpl.inl); the model picks a table when it is built.
//
// Data layout: a signal block is a column-major matrix, one column per frame, with
// `rowsPadded` floats per column (the channel count rounded up to kRowAlignment, the extra
// rows zero). Buffers and weight columns start on kByteAlignment boundaries.

namespace nam::detail
{
// Declared here without its header, so the kernel sources include no library code at all.
enum class KernelLevel;

constexpr int kRowAlignment = 8;
constexpr int kByteAlignment = 64;

/** Rounds a channel count up to the padded row count. */
constexpr int paddedRows(int channels) noexcept
{
    return (channels + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
}

/** One matrix-times-signal term: out += W · input. W is stored column by column (one padded
    column of output rows per input channel); input column t starts at input + t·inputStride. */
struct DenseTap
{
    const float* weights = nullptr;
    const float* input = nullptr;
    int inputStride = 0;
    int inputChannels = 0;
};

enum class ActivationKind
{
    tanh,
    fastTanh,
    hardTanh,
    relu,
    slopedRelu, // LeakyReLU and PReLU: a slope per row for negative inputs
    sigmoid,
    silu,
    hardSwish,
    leakyHardTanh,
    softsign
};

struct ActivationParams
{
    ActivationKind kind = ActivationKind::tanh;
    float minValue = -1.0f, maxValue = 1.0f, minSlope = 0.01f, maxSlope = 0.01f;
    const float* rowSlopes = nullptr; // rowsPadded entries for slopedRelu
};

struct KernelTable
{
    /** out[:, t] = (init ? init[:, t] : 0) + (bias ? bias : 0) + Σ taps W · in[:, t], for t < frames.
        init may equal out; init, bias and out have rowsPadded floats per column. */
    void (*accumulate)(float* out, int rowsPadded, int frames, const float* init, const float* bias,
                       const DenseTap* taps, int numTaps) noexcept;

    /** data = act(data) in place; then, when sum is given, sum += data. */
    void (*activate)(float* data, int rowsPadded, int frames, const ActivationParams& act,
                     float* sum) noexcept;

    /** v = act(z_top) ⊙ sigmoid(z_bottom), where z has 2·halfRows padded rows per column and v
        halfRows; then, when sum is given, sum += v. */
    void (*gate)(const float* z, int halfRows, int frames, const ActivationParams& act, float* v,
                 float* sum) noexcept;
};

const KernelTable& baselineKernels() noexcept;
const KernelTable& avx2Kernels() noexcept;
const KernelTable& kernelsFor(KernelLevel level) noexcept;
} // namespace nam::detail
