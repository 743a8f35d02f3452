/*
 * Checks that dsp::PartitionedConvolver gives bit-identical output whether a 12000-sample noise
 * signal goes through in one out-of-place call or in many in-place calls of uneven size. It does
 * this for impulse responses of 100, 1025 and 8192 taps.
 */
#include <dsptools/PartitionedConvolver.h>

#include "RandomSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

using tavrel::test::randomSignal;

TEST (PartitionedConvolver, givesTheSameBitsInPlaceAndHoweverTheSignalIsSplitIntoCalls)
{
    const auto input = randomSignal (12000, 11);
    // The sizes cycle, and take in a single sample, odd sizes and sizes just under and over powers
    // of two.
    const size_t irregularBlocks[] = { 1, 7, 128, 1000, 4096, 3, 127, 129, 1023 };
    for (size_t length : { 100u, 1025u, 8192u })
    {
        const auto taps = randomSignal (length, 12);

        dsp::PartitionedConvolver whole (taps);
        std::vector<double> expected (input.size());
        whole.process (input.data(), expected.data(), input.size());

        dsp::PartitionedConvolver split (taps);
        auto inPlace = input;
        for (size_t start = 0, b = 0; start < inPlace.size(); ++b)
        {
            // The last block is cut to what is left, so the calls always cover exactly the input's
            // length.
            const size_t n = std::min (irregularBlocks[b % std::size (irregularBlocks)], inPlace.size() - start);
            split.process (inPlace.data() + start, inPlace.data() + start, n);
            start += n;
        }
        EXPECT_EQ (inPlace, expected) << "length " << length;
    }
}
