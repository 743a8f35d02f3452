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

// s - 0 is exactly s, so this folds into a plain broadcast (s + 0 would not, because of -0).
inline Vec splat(float s) noexcept { return s - Vec {}; }

inline IVec bits(Vec v) noexcept { return reinterpret_cast<IVec>(v); }
inline Vec fromBits(IVec v) noexcept { return reinterpret_cast<Vec>(v); }

/** Lane-wise mask ? a : b, with mask lanes all ones or all zeros. */
inline Vec select(IVec mask, Vec a, Vec b) noexcept { return fromBits((mask & bits(a)) | (~mask & bits(b))); }

inline Vec vmin(Vec a, Vec b) noexcept { return select(a < b, a, b); }
inline Vec vmax(Vec a, Vec b) noexcept { return select(a > b, a, b); }
inline Vec vabs(Vec a) noexcept { return fromBits(bits(a) & 0x7fffffff); }

/** 1/a to about 1 ulp for the |a| the kernels divide by (between 1e-3 and 1e3): the
    hardware estimate refined by one Newton step, several times cheaper than a division. */
inline Vec reciprocal(Vec a) noexcept
{
#if NAM_VECTOR_BYTES == 32
    const Vec estimate = __builtin_ia32_rcpps256(a);
#else
    const Vec estimate = __builtin_ia32_rcpps(a);
#endif
    return estimate * (2.0f - a * estimate);
}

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

/** tanh as a rational function of x (odd degree 13 over even degree 6), within 4e-7 of the
    true value everywhere: no exponential and one division, a fraction of the cost of the
    exponential form. Beyond |x| = 7.9 the result is the float nearest to ±1. */
inline Vec vtanh(Vec x) noexcept
{
    const Vec clamped = vmin(vmax(x, splat(-7.90531110763549805f)), splat(7.90531110763549805f));
    const Vec x2 = clamped * clamped;
    Vec p = splat(-2.76076847742355e-16f);
    p = p * x2 + 2.00018790482477e-13f;
    p = p * x2 - 8.60467152213735e-11f;
    p = p * x2 + 5.12229709037114e-08f;
    p = p * x2 + 1.48572235717979e-05f;
    p = p * x2 + 6.37261928875436e-04f;
    p = p * x2 + 4.89352455891786e-03f;
    p = p * clamped;
    Vec q = splat(1.19825839466702e-06f);
    q = q * x2 + 1.18534705686654e-04f;
    q = q * x2 + 2.26843463243900e-03f;
    q = q * x2 + 4.89352518554385e-03f;
    // Near zero the quotient loses the last bits that x itself still has.
    return select(vabs(x) < 0.0004f, x, p * reciprocal(q));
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
