// Kernel bodies, compiled once per instruction-set level. The including file defines
//   NAM_KERNEL_NAMESPACE  a namespace of its own (keeps every inline function and template
//                         here distinct per level, so the linker never mixes levels)
//   NAM_VECTOR_BYTES      16 or 32
// and is compiled with the matching target options.
// Only compiler built-ins are used here: no library templates that could be instantiated with
// this level's instructions and then shared with code that runs on every CPU.

#include "Kernels.h"

namespace nam::detail::NAM_KERNEL_NAMESPACE
{
namespace
{
constexpr int kLanes = NAM_VECTOR_BYTES / 4;
typedef float Vec __attribute__((vector_size(NAM_VECTOR_BYTES)));
typedef int IVec __attribute__((vector_size(NAM_VECTOR_BYTES)));

static_assert(kRowAlignment % kLanes == 0, "a padded column must hold whole vectors");

inline Vec load(const float* p) noexcept
{
    Vec v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, Vec v) noexcept { __builtin_memcpy(p, &v, sizeof v); }

inline Vec splat(float s) noexcept { return Vec {} + s; }

inline IVec bits(Vec v) noexcept { return reinterpret_cast<IVec>(v); }
inline Vec fromBits(IVec v) noexcept { return reinterpret_cast<Vec>(v); }

/** Lane-wise mask ? a : b, with mask lanes all ones or all zeros. */
inline Vec select(IVec mask, Vec a, Vec b) noexcept { return fromBits((mask & bits(a)) | (~mask & bits(b))); }

inline Vec vmin(Vec a, Vec b) noexcept { return select(a < b, a, b); }
inline Vec vmax(Vec a, Vec b) noexcept { return select(a > b, a, b); }
inline Vec vabs(Vec a) noexcept { return fromBits(bits(a) & 0x7fffffff); }

/** e^x for x in [-87, 88], about 1 ulp (the classic Cody-Waite reduction with a degree-6
    polynomial). */
inline Vec vexp(Vec x) noexcept
{
    x = vmin(vmax(x, splat(-87.0f)), splat(88.0f));
    Vec n = x * 1.44269504088896341f + 0.5f;
    IVec ni = __builtin_convertvector(n, IVec);
    Vec truncated = __builtin_convertvector(ni, Vec);
    IVec roundedUp = truncated > n;
    ni += roundedUp; // mask lanes are -1: floor for negative values
    n = __builtin_convertvector(ni, Vec);
    x = x - n * 0.693359375f;
    x = x - n * -2.12194440e-4f;
    const Vec x2 = x * x;
    Vec p = splat(1.9875691500e-4f);
    p = p * x + 1.3981999507e-3f;
    p = p * x + 8.3334519073e-3f;
    p = p * x + 4.1665795894e-2f;
    p = p * x + 1.6666665459e-1f;
    p = p * x + 5.0000001201e-1f;
    p = p * x2 + x + 1.0f;
    const IVec scale = (ni + 127) << 23;
    return p * fromBits(scale);
}

/** tanh to about 2 ulp: an odd polynomial near zero, 1 - 2/(e^2|x| + 1) elsewhere. */
inline Vec vtanh(Vec x) noexcept
{
    const Vec ax = vmin(vabs(x), splat(10.0f));
    const IVec sign = bits(x) & static_cast<int>(0x80000000u);

    const Vec z = ax * ax;
    Vec p = splat(-5.70498872745e-3f);
    p = p * z + 2.06390887954e-2f;
    p = p * z - 5.37397155531e-2f;
    p = p * z + 1.33314422036e-1f;
    p = p * z - 3.33332819422e-1f;
    const Vec nearZero = p * z * ax + ax;

    const Vec e = vexp(ax + ax);
    const Vec farFromZero = 1.0f - 2.0f / (e + 1.0f);

    const Vec magnitude = select(ax < 0.625f, nearZero, farFromZero);
    return fromBits(bits(magnitude) | sign);
}

inline Vec vsigmoid(Vec x) noexcept { return 1.0f / (1.0f + vexp(-x)); }

inline Vec vfastTanh(Vec x) noexcept
{
    const Vec ax = vabs(x);
    const Vec x2 = x * x;
    const Vec numerator = x * (2.45550750702956f + 2.45550750702956f * ax + (0.893229853513558f + 0.821226666969744f * ax) * x2);
    const Vec denominator = 2.44506634652299f + (2.44506634652299f + x2) * vabs(x + 0.814642734961073f * x * ax);
    return numerator / denominator;
}

template <ActivationKind kind>
inline Vec applyActivation(Vec x, const ActivationParams& a, int row) noexcept
{
    if constexpr (kind == ActivationKind::tanh)
        return vtanh(x);
    else if constexpr (kind == ActivationKind::fastTanh)
        return vfastTanh(x);
    else if constexpr (kind == ActivationKind::hardTanh)
        return vmin(vmax(x, splat(-1.0f)), splat(1.0f));
    else if constexpr (kind == ActivationKind::relu)
        return vmax(x, splat(0.0f));
    else if constexpr (kind == ActivationKind::slopedRelu)
        return select(x > 0.0f, x, x * load(a.rowSlopes + row));
    else if constexpr (kind == ActivationKind::sigmoid)
        return vsigmoid(x);
    else if constexpr (kind == ActivationKind::silu)
        return x * vsigmoid(x);
    else if constexpr (kind == ActivationKind::hardSwish)
        return x * vmin(vmax(x + 3.0f, splat(0.0f)), splat(6.0f)) * (1.0f / 6.0f);
    else if constexpr (kind == ActivationKind::leakyHardTanh)
    {
        const Vec below = a.minValue + (x - a.minValue) * a.minSlope;
        const Vec above = a.maxValue + (x - a.maxValue) * a.maxSlope;
        return select(x < a.minValue, below, select(x > a.maxValue, above, x));
    }
    else
        return x / (1.0f + vabs(x));
}

/** Calls body.template operator()<kind>() with the activation kind as a compile-time constant,
    so the per-element loops carry no branch. */
template <typename Body>
inline void withActivation(ActivationKind kind, Body&& body) noexcept
{
    switch (kind)
    {
        case ActivationKind::tanh: body.template operator()<ActivationKind::tanh>(); return;
        case ActivationKind::fastTanh: body.template operator()<ActivationKind::fastTanh>(); return;
        case ActivationKind::hardTanh: body.template operator()<ActivationKind::hardTanh>(); return;
        case ActivationKind::relu: body.template operator()<ActivationKind::relu>(); return;
        case ActivationKind::slopedRelu: body.template operator()<ActivationKind::slopedRelu>(); return;
        case ActivationKind::sigmoid: body.template operator()<ActivationKind::sigmoid>(); return;
        case ActivationKind::silu: body.template operator()<ActivationKind::silu>(); return;
        case ActivationKind::hardSwish: body.template operator()<ActivationKind::hardSwish>(); return;
        case ActivationKind::leakyHardTanh: body.template operator()<ActivationKind::leakyHardTanh>(); return;
        case ActivationKind::softsign: body.template operator()<ActivationKind::softsign>(); return;
    }
}

/** One register tile: R vectors of rows × T frames. */
template <int R, int T>
inline void accumulateTile(float* out, int rowsPadded, int row, int frame, const float* init, const float* bias,
                           const DenseTap* taps, int numTaps) noexcept
{
    Vec acc[T][R];
    for (int i = 0; i < T; ++i)
        for (int r = 0; r < R; ++r)
        {
            Vec v = init != nullptr ? load(init + (frame + i) * rowsPadded + row + r * kLanes) : splat(0.0f);
            if (bias != nullptr)
                v += load(bias + row + r * kLanes);
            acc[i][r] = v;
        }

    for (int tapIndex = 0; tapIndex < numTaps; ++tapIndex)
    {
        const DenseTap& tap = taps[tapIndex];
        const float* w = tap.weights + row;
        const float* in = tap.input + frame * tap.inputStride;
        for (int j = 0; j < tap.inputChannels; ++j, w += rowsPadded, ++in)
        {
            Vec wv[R];
            for (int r = 0; r < R; ++r)
                wv[r] = load(w + r * kLanes);
            for (int i = 0; i < T; ++i)
            {
                const Vec x = splat(in[i * tap.inputStride]);
                for (int r = 0; r < R; ++r)
                    acc[i][r] += wv[r] * x;
            }
        }
    }

    for (int i = 0; i < T; ++i)
        for (int r = 0; r < R; ++r)
            store(out + (frame + i) * rowsPadded + row + r * kLanes, acc[i][r]);
}

template <int R, int T>
inline void accumulateRows(float* out, int rowsPadded, int row, int frames, const float* init, const float* bias,
                           const DenseTap* taps, int numTaps) noexcept
{
    int frame = 0;
    for (; frame + T <= frames; frame += T)
        accumulateTile<R, T>(out, rowsPadded, row, frame, init, bias, taps, numTaps);
    for (; frame < frames; ++frame)
        accumulateTile<R, 1>(out, rowsPadded, row, frame, init, bias, taps, numTaps);
}

void accumulate(float* out, int rowsPadded, int frames, const float* init, const float* bias, const DenseTap* taps,
                int numTaps) noexcept
{
    // Tiles of 16 rows × 4 frames with AVX (8 accumulators) and 8 rows × 4 frames with SSE keep
    // every accumulator in a register while each weight vector serves four frames.
    constexpr int wide = 2;
    int row = 0;
    for (; row + wide * kLanes <= rowsPadded; row += wide * kLanes)
        accumulateRows<wide, 4>(out, rowsPadded, row, frames, init, bias, taps, numTaps);
    for (; row < rowsPadded; row += kLanes)
        accumulateRows<1, 8>(out, rowsPadded, row, frames, init, bias, taps, numTaps);
}

template <ActivationKind kind>
void activateWith(float* data, int rowsPadded, int frames, const ActivationParams& act, float* sum) noexcept
{
    for (int t = 0; t < frames; ++t)
    {
        float* column = data + t * rowsPadded;
        float* sumColumn = sum != nullptr ? sum + t * rowsPadded : nullptr;
        for (int row = 0; row < rowsPadded; row += kLanes)
        {
            const Vec v = applyActivation<kind>(load(column + row), act, row);
            store(column + row, v);
            if (sumColumn != nullptr)
                store(sumColumn + row, load(sumColumn + row) + v);
        }
    }
}

template <ActivationKind kind>
void gateWith(const float* z, int halfRows, int frames, const ActivationParams& act, float* v, float* sum) noexcept
{
    for (int t = 0; t < frames; ++t)
    {
        const float* zColumn = z + t * 2 * halfRows;
        float* vColumn = v + t * halfRows;
        float* sumColumn = sum != nullptr ? sum + t * halfRows : nullptr;
        for (int row = 0; row < halfRows; row += kLanes)
        {
            const Vec value = applyActivation<kind>(load(zColumn + row), act, row) * vsigmoid(load(zColumn + halfRows + row));
            store(vColumn + row, value);
            if (sumColumn != nullptr)
                store(sumColumn + row, load(sumColumn + row) + value);
        }
    }
}

struct ActivateBody
{
    float* data; int rowsPadded; int frames; const ActivationParams& act; float* sum;
    template <ActivationKind kind> void operator()() const noexcept { activateWith<kind>(data, rowsPadded, frames, act, sum); }
};

struct GateBody
{
    const float* z; int halfRows; int frames; const ActivationParams& act; float* v; float* sum;
    template <ActivationKind kind> void operator()() const noexcept { gateWith<kind>(z, halfRows, frames, act, v, sum); }
};

void activate(float* data, int rowsPadded, int frames, const ActivationParams& act, float* sum) noexcept
{
    withActivation(act.kind, ActivateBody { data, rowsPadded, frames, act, sum });
}

void gate(const float* z, int halfRows, int frames, const ActivationParams& act, float* v, float* sum) noexcept
{
    withActivation(act.kind, GateBody { z, halfRows, frames, act, v, sum });
}
} // namespace

const KernelTable table { accumulate, activate, gate };
} // namespace nam::detail::NAM_KERNEL_NAMESPACE
