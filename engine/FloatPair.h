#pragma once

/**
    The samples of two channels side by side, so that one instruction steps a
    filter for both channels at once. Every operation works lane by lane with
    the same IEEE rounding as the scalar expression it replaces, so a filter
    run on pairs gives each channel the very numbers of a run on floats.

    Lane 0 is channel 0 (left), lane 1 channel 1 (right). `DoublePair` is the
    double-precision form for the steps that widen to double.
*/
#if defined(__SSE2__) || defined(_M_X64) || defined(_M_AMD64)
 #include <emmintrin.h>

class FloatPair
{
public:
    FloatPair() noexcept : lanes (_mm_setzero_ps()) {}
    FloatPair (float left, float right) noexcept : lanes (_mm_setr_ps (left, right, 0.0f, 0.0f)) {}
    explicit FloatPair (__m128 v) noexcept : lanes (v) {}

    [[nodiscard]] float left() const noexcept { return _mm_cvtss_f32 (lanes); }
    [[nodiscard]] float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1))); }

    friend FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_add_ps (a.lanes, b.lanes)); }
    friend FloatPair operator- (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_sub_ps (a.lanes, b.lanes)); }
    friend FloatPair operator* (float s, FloatPair a) noexcept { return FloatPair (_mm_mul_ps (_mm_set1_ps (s), a.lanes)); }
    friend FloatPair operator/ (FloatPair a, float s) noexcept { return FloatPair (_mm_div_ps (a.lanes, _mm_set1_ps (s))); }

    __m128 lanes;
};

class DoublePair
{
public:
    explicit DoublePair (__m128d v) noexcept : lanes (v) {}

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_add_pd (a.lanes, b.lanes)); }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return DoublePair (_mm_sub_pd (a.lanes, b.lanes)); }
    friend DoublePair operator* (double s, DoublePair a) noexcept { return DoublePair (_mm_mul_pd (_mm_set1_pd (s), a.lanes)); }

    __m128d lanes;
};

inline DoublePair widen (FloatPair x) noexcept { return DoublePair (_mm_cvtps_pd (x.lanes)); }
inline FloatPair narrow (DoublePair x) noexcept { return FloatPair (_mm_cvtpd_ps (x.lanes)); }

#else

class FloatPair
{
public:
    FloatPair() noexcept = default;
    FloatPair (float l, float r) noexcept : l (l), r (r) {}

    [[nodiscard]] float left() const noexcept { return l; }
    [[nodiscard]] float right() const noexcept { return r; }

    friend FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend FloatPair operator- (FloatPair a, FloatPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend FloatPair operator* (float s, FloatPair a) noexcept { return { s * a.l, s * a.r }; }
    friend FloatPair operator/ (FloatPair a, float s) noexcept { return { a.l / s, a.r / s }; }

    float l = 0.0f, r = 0.0f;
};

class DoublePair
{
public:
    DoublePair (double l, double r) noexcept : l (l), r (r) {}

    friend DoublePair operator+ (DoublePair a, DoublePair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    friend DoublePair operator- (DoublePair a, DoublePair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    friend DoublePair operator* (double s, DoublePair a) noexcept { return { s * a.l, s * a.r }; }

    double l, r;
};

inline DoublePair widen (FloatPair x) noexcept { return { x.l, x.r }; }
inline FloatPair narrow (DoublePair x) noexcept { return { static_cast<float> (x.l), static_cast<float> (x.r) }; }

#endif

inline double widen (float x) noexcept { return x; }
inline float narrow (double x) noexcept { return static_cast<float> (x); }

/** Reads and writes one channel's memory (a float) or both channels' memories (a pair) of a two-channel filter. */
template <typename Sample>
struct ChannelMemory;

template <>
struct ChannelMemory<float>
{
    static float load (const float (&memory)[2], int slot) noexcept { return memory[slot]; }
    static void store (float (&memory)[2], int slot, float value) noexcept { memory[slot] = value; }
};

template <>
struct ChannelMemory<FloatPair>
{
    static FloatPair load (const float (&memory)[2], int) noexcept { return { memory[0], memory[1] }; }
    static void store (float (&memory)[2], int, FloatPair value) noexcept
    {
        memory[0] = value.left();
        memory[1] = value.right();
    }
};
