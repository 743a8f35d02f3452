#include "ReverbCombPass.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <xmmintrin.h>
#endif
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #include <immintrin.h>
#endif

namespace reverb
{
namespace
{
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)

/** Four combs side by side, one per lane; every lane steps with the scalar comb's rounding. */
struct CombLanes
{
    __m128 keep, damp, feedback, store;
    float* rows[4];
};

/** The scalar step store = (1 - damp) * out + damp * store; written = store * feedback + x, on four lanes. */
inline __m128 stepLanes (CombLanes& lanes, __m128 out, __m128 x) noexcept
{
    lanes.store = _mm_add_ps (_mm_mul_ps (lanes.keep, out), _mm_mul_ps (lanes.damp, lanes.store));
    return _mm_add_ps (_mm_mul_ps (lanes.store, lanes.feedback), x);
}

/**
    Steps all sixteen combs over numSamples samples. Each segment holds what its comb reads and
    receives what it writes; sums gets each channel's tank signal, its combs' outputs added in comb
    order from zero. Four samples of four combs are turned so that one instruction steps four combs;
    the four groups interleave, so their feedback chains overlap.
*/
void stepCombsWithoutAvx (CombBank& combs, const CombSegments& rows, const float* x, float (&sums)[2][combChunkSize],
                          int numSamples) noexcept
{
    constexpr int numGroups = 2 * combsPerChannel / 4;
    CombLanes groups[numGroups];

    for (int g = 0; g < numGroups; ++g)
    {
        const int channel = g / 2;
        const int firstComb = (g % 2) * 4;
        float keep[4], damp[4], feedback[4], store[4];
        for (int k = 0; k < 4; ++k)
        {
            const auto& comb = combs[channel][firstComb + k];
            keep[k] = 1.0f - comb.damp;
            damp[k] = comb.damp;
            feedback[k] = comb.feedback;
            store[k] = comb.store;
            groups[g].rows[k] = rows[channel][firstComb + k];
        }
        groups[g].keep = _mm_loadu_ps (keep);
        groups[g].damp = _mm_loadu_ps (damp);
        groups[g].feedback = _mm_loadu_ps (feedback);
        groups[g].store = _mm_loadu_ps (store);
    }

    const int whole = numSamples & ~3;
    for (int t = 0; t < whole; t += 4)
    {
        const __m128 xs = _mm_load_ps (x + t);
        const __m128 x0 = _mm_shuffle_ps (xs, xs, _MM_SHUFFLE (0, 0, 0, 0));
        const __m128 x1 = _mm_shuffle_ps (xs, xs, _MM_SHUFFLE (1, 1, 1, 1));
        const __m128 x2 = _mm_shuffle_ps (xs, xs, _MM_SHUFFLE (2, 2, 2, 2));
        const __m128 x3 = _mm_shuffle_ps (xs, xs, _MM_SHUFFLE (3, 3, 3, 3));

        __m128 sum = _mm_setzero_ps();
        for (int g = 0; g < numGroups; ++g)
        {
            auto& lanes = groups[g];
            __m128 r0 = _mm_loadu_ps (lanes.rows[0] + t);
            __m128 r1 = _mm_loadu_ps (lanes.rows[1] + t);
            __m128 r2 = _mm_loadu_ps (lanes.rows[2] + t);
            __m128 r3 = _mm_loadu_ps (lanes.rows[3] + t);

            // Groups 0 and 1 hold combs 0-3 and 4-7 of the left channel, 2 and 3 those of the right:
            // the tank sum adds them in comb order, from zero.
            if (g % 2 == 0)
                sum = _mm_setzero_ps();
            sum = _mm_add_ps (_mm_add_ps (_mm_add_ps (_mm_add_ps (sum, r0), r1), r2), r3);
            if (g % 2 == 1)
                _mm_store_ps (sums[g / 2] + t, sum);

            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            r0 = stepLanes (lanes, r0, x0);
            r1 = stepLanes (lanes, r1, x1);
            r2 = stepLanes (lanes, r2, x2);
            r3 = stepLanes (lanes, r3, x3);
            _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
            _mm_storeu_ps (lanes.rows[0] + t, r0);
            _mm_storeu_ps (lanes.rows[1] + t, r1);
            _mm_storeu_ps (lanes.rows[2] + t, r2);
            _mm_storeu_ps (lanes.rows[3] + t, r3);
        }
    }

    for (int t = whole; t < numSamples; ++t)
    {
        float sum = 0.0f;
        for (int g = 0; g < numGroups; ++g)
        {
            auto& lanes = groups[g];
            if (g % 2 == 0)
                sum = 0.0f;
            sum = (((sum + lanes.rows[0][t]) + lanes.rows[1][t]) + lanes.rows[2][t]) + lanes.rows[3][t];
            if (g % 2 == 1)
                sums[g / 2][t] = sum;

            const __m128 out = _mm_setr_ps (lanes.rows[0][t], lanes.rows[1][t], lanes.rows[2][t], lanes.rows[3][t]);
            float written[4];
            _mm_storeu_ps (written, stepLanes (lanes, out, _mm_set1_ps (x[t])));
            for (int k = 0; k < 4; ++k)
                lanes.rows[k][t] = written[k];
        }
    }

    for (int g = 0; g < numGroups; ++g)
    {
        float store[4];
        _mm_storeu_ps (store, groups[g].store);
        for (int k = 0; k < 4; ++k)
            combs[g / 2][(g % 2) * 4 + k].store = store[k];
    }
}

#else

/**
    Steps all sixteen combs over numSamples samples. Each segment holds what its comb reads and
    receives what it writes; sums gets each channel's tank signal, its combs' outputs added in comb
    order from zero.
*/
void stepCombsWithoutAvx (CombBank& combs, const CombSegments& rows, const float* x, float (&sums)[2][combChunkSize],
                          int numSamples) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
    {
        std::fill (sums[channel], sums[channel] + numSamples, 0.0f);
        for (int j = 0; j < combsPerChannel; ++j)
            for (int i = 0; i < numSamples; ++i)
                sums[channel][i] += rows[channel][j][i];

        for (int j = 0; j < combsPerChannel; ++j)
        {
            auto& comb = combs[channel][j];
            float* row = rows[channel][j];
            const float damp = comb.damp;
            const float feedback = comb.feedback;
            float store = comb.store;
            for (int i = 0; i < numSamples; ++i)
            {
                store = (1.0f - damp) * row[i] + damp * store;
                row[i] = store * feedback + x[i];
            }
            comb.store = store;
        }
    }
}

#endif

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
 #define TAVREL_REVERB_HAS_AVX_PATH 1

/** True when the processor and the system run AVX instructions. */
bool cpuRunsAvx() noexcept
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}

/** Turns eight rows of eight samples into eight vectors of one sample each (and back: it is its own inverse). */
__attribute__ ((target ("avx"))) inline void transpose8 (__m256 (&r)[8]) noexcept
{
    const __m256 t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps (t0, t2, 0x44), u1 = _mm256_shuffle_ps (t0, t2, 0xee);
    const __m256 u2 = _mm256_shuffle_ps (t1, t3, 0x44), u3 = _mm256_shuffle_ps (t1, t3, 0xee);
    const __m256 u4 = _mm256_shuffle_ps (t4, t6, 0x44), u5 = _mm256_shuffle_ps (t4, t6, 0xee);
    const __m256 u6 = _mm256_shuffle_ps (t5, t7, 0x44), u7 = _mm256_shuffle_ps (t5, t7, 0xee);
    r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}

/**
    The comb pass with one channel's eight combs in the eight lanes of a vector: the same steps and
    sums as stepCombs, for processors with AVX. Eight samples are turned at a time; the samples
    after the last whole eight take the scalar steps.
*/
__attribute__ ((target ("avx"))) void stepCombsAvx (CombBank& combs, const CombSegments& rows, const float* x,
                                                    float (&sums)[2][combChunkSize], int numSamples) noexcept
{
    constexpr int numCombs = combsPerChannel;
    static_assert (numCombs == 8, "one comb per lane");
    __m256 keep[2], damp[2], feedback[2], store[2];

    for (int channel = 0; channel < 2; ++channel)
    {
        alignas (32) float values[4][numCombs];
        for (int j = 0; j < numCombs; ++j)
        {
            const auto& comb = combs[channel][j];
            values[0][j] = 1.0f - comb.damp;
            values[1][j] = comb.damp;
            values[2][j] = comb.feedback;
            values[3][j] = comb.store;
        }
        keep[channel] = _mm256_load_ps (values[0]);
        damp[channel] = _mm256_load_ps (values[1]);
        feedback[channel] = _mm256_load_ps (values[2]);
        store[channel] = _mm256_load_ps (values[3]);
    }

    const int whole = numSamples & ~7;
    for (int t = 0; t < whole; t += 8)
    {
        for (int channel = 0; channel < 2; ++channel)
        {
            __m256 r[8];
            __m256 sum = _mm256_setzero_ps();
            for (int j = 0; j < numCombs; ++j)
            {
                r[j] = _mm256_loadu_ps (rows[channel][j] + t);
                sum = _mm256_add_ps (sum, r[j]);
            }
            _mm256_storeu_ps (sums[channel] + t, sum);

            transpose8 (r);
            __m256 s = store[channel];
            for (int k = 0; k < 8; ++k)
            {
                s = _mm256_add_ps (_mm256_mul_ps (keep[channel], r[k]), _mm256_mul_ps (damp[channel], s));
                r[k] = _mm256_add_ps (_mm256_mul_ps (s, feedback[channel]), _mm256_broadcast_ss (x + t + k));
            }
            store[channel] = s;
            transpose8 (r);

            for (int j = 0; j < numCombs; ++j)
                _mm256_storeu_ps (rows[channel][j] + t, r[j]);
        }
    }

    for (int channel = 0; channel < 2; ++channel)
    {
        alignas (32) float stored[numCombs];
        _mm256_store_ps (stored, store[channel]);
        for (int t = whole; t < numSamples; ++t)
        {
            float sum = 0.0f;
            for (int j = 0; j < numCombs; ++j)
                sum += rows[channel][j][t];
            sums[channel][t] = sum;
        }
        for (int j = 0; j < numCombs; ++j)
        {
            const float d = combs[channel][j].damp;
            const float fb = combs[channel][j].feedback;
            float* row = rows[channel][j];
            for (int t = whole; t < numSamples; ++t)
            {
                stored[j] = (1.0f - d) * row[t] + d * stored[j];
                row[t] = stored[j] * fb + x[t];
            }
            combs[channel][j].store = stored[j];
        }
    }
}
#endif

} // namespace

bool canStepEightCombsAtOnce() noexcept
{
#if TAVREL_REVERB_HAS_AVX_PATH
    return cpuRunsAvx();
#else
    return false;
#endif
}

void stepCombs (CombBank& combs, const CombSegments& rows, const float* x, float (&sums)[2][combChunkSize],
                int numSamples, bool eightAtOnce) noexcept
{
#if TAVREL_REVERB_HAS_AVX_PATH
    if (eightAtOnce)
    {
        stepCombsAvx (combs, rows, x, sums, numSamples);
        return;
    }
#else
    (void) eightAtOnce;
#endif
    stepCombsWithoutAvx (combs, rows, x, sums, numSamples);
}
} // namespace reverb
