#pragma once

#include "AlignedBuffer.h"
#include "Kernels.h"
#include "WaveNetConfig.h"
#include "nam/dsp.h"

#include <vector>

namespace nam::detail
{
class WeightReader;

/**
    A WaveNet as model files of format 0.5.x describe it: layer arrays of dilated causal
    convolutions with residual connections, each array summing its layers' activations into
    a head, the last head scaled by the head scale.

    The signal is processed in slices of at most kSliceFrames frames so that the
    intermediate blocks stay in the first-level cache; each layer keeps the history of its
    input in a buffer that is long enough for its dilated convolution and is moved back to
    its start only every few thousand frames.
*/
class WaveNet final : public DSP
{
public:
    /** Builds the network and takes its weights (in file order, the head scale last).
        Throws std::runtime_error when the weights do not fit the configuration. */
    WaveNet(const WaveNetConfig& config, const std::vector<float>& weights, double expectedSampleRate,
            const KernelTable& kernels);

    void process(double* input, double* output, int num_frames) noexcept override;

    /** Computes the steady state of silence directly, in the time of one frame: with a
        constant input every layer's input is constant too, so each layer's history is filled
        with its input column before the layer runs. The result is what feeding silence for
        longer than the receptive field leaves behind, bit for bit. */
    void prewarm() override;
    [[nodiscard]] int GetPrewarmSamples() const noexcept override { return prewarmSamples; }

protected:
    void clearState() noexcept override;
    [[nodiscard]] bool stateIsFinite() const noexcept override;

private:
    static constexpr int kSliceFrames = 128;

    struct Layer
    {
        int dilation = 1;
        int lookback = 0;   // past frames the convolution reads
        int capacity = 0;   // frames the history holds
        int position = 0;   // column of the next frame to write
        AlignedBuffer history; // the layer's input, paddedChannels rows per frame
        AlignedBuffer convWeights, convBias, mixWeights, residualWeights, residualBias, rowSlopes;
        ActivationParams activation;
        std::vector<DenseTap> convTaps; // kernel taps, then the condition mix-in
    };

    struct LayerArray
    {
        int channels = 0, paddedChannels = 0, inputChannels = 0;
        int headSize = 0, paddedHead = 0, kernelSize = 0;
        bool gated = false;
        AlignedBuffer rechannelWeights, headWeights, headBias;
        std::vector<Layer> layers;
        AlignedBuffer headSum; // sum of the layers' activations (plus the previous head)
    };

    void buildLayerArray(const LayerArrayConfig& config, WeightReader& reader);
    void makeRoomInHistories(int frames) noexcept;
    enum class HistoryFill
    {
        none,
        withCurrentInput // every past column of a layer's history takes the current input
    };
    void processSlice(const float* input, float* output, int frames, HistoryFill fill) noexcept;

    const KernelTable& kernels;
    std::vector<LayerArray> arrays;
    float headScale = 0.0f;
    int prewarmSamples = 1;
    AlignedBuffer inputSlice, outputSlice, convOutput, gatedOutput, arrayOutput, headOutput;
};
} // namespace nam::detail
