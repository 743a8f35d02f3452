/*
 * Builds a WaveNet from its parsed configuration and a flat weight list, then runs it in slices.
 * The constructor reads the weights strictly in file order through buildLayerArray and sizes
 * scratch blocks shared by all arrays. process converts blocks of at most kSliceFrames doubles to
 * float and passes them to processSlice. processSlice makes room in every layer history, then for
 * each array rechannels its input into the first layer's history, runs each layer's convolution,
 * activation and residual into the next layer's history, and hands the head sum to the next array
 * or to the output.
 */
#include "WaveNet.h"

#include "WeightReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace nam::detail
{
namespace
{
/** Reads a Dense weight matrix written row by row (rows × columns) into one padded column per
    input channel; rowIndex maps a file row to its padded row. */
template <typename RowIndex>
void readDense(WeightReader& reader, float* target, int rows, int columns, int paddedRows, RowIndex rowIndex)
{
    // Example: with rows 3, columns 2 and paddedRows 8, the file value at row 2, column 1 lands at
    // target[1·8 + 2] = target[10]. Padded rows are never written and stay zero.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            target[j * paddedRows + rowIndex(i)] = reader.next();
}

template <typename RowIndex>
void readVector(WeightReader& reader, float* target, int rows, RowIndex rowIndex)
{
    for (int i = 0; i < rows; ++i)
        target[rowIndex(i)] = reader.next();
}

const auto identityRow = [](int i) { return i; };
} // namespace

WaveNet::WaveNet(const WaveNetConfig& config, const std::vector<float>& weights, double expectedSampleRate,
                 const KernelTable& kernelTable)
    : DSP(expectedSampleRate), kernels(kernelTable)
{
    WeightReader reader(weights);
    // Starts at 1 and takes the largest padded channel and head count of any array, so the shared
    // scratch blocks fit each array.
    int widest = 1;
    for (const auto& arrayConfig : config.layerArrays)
    {
        buildLayerArray(arrayConfig, reader);
        widest = std::max({ widest, arrays.back().paddedChannels, arrays.back().paddedHead });
    }
    // The head scale is the weight that follows all the arrays; expectEnd then checks that no
    // weight is left over.
    headScale = reader.next();
    reader.expectEnd();

    // One plus every lookback is the receptive field: kernel 3 with dilations 1, 2 and 4 gives 1 +
    // 2 + 4 + 8 = 15.
    prewarmSamples = 1;
    for (const auto& array : arrays)
        for (const auto& layer : array.layers)
            prewarmSamples += layer.lookback;

    inputSlice = AlignedBuffer(kSliceFrames);
    outputSlice = AlignedBuffer(kSliceFrames);
    convOutput = AlignedBuffer(static_cast<std::size_t>(2 * widest) * kSliceFrames);
    gatedOutput = AlignedBuffer(static_cast<std::size_t>(widest) * kSliceFrames);
    arrayOutput = AlignedBuffer(static_cast<std::size_t>(widest) * kSliceFrames);
    headOutput = AlignedBuffer(static_cast<std::size_t>(arrays.back().paddedHead) * kSliceFrames);
}

void WaveNet::buildLayerArray(const LayerArrayConfig& config, WeightReader& reader)
{
    LayerArray& array = arrays.emplace_back();
    array.channels = config.channels;
    array.paddedChannels = paddedRows(config.channels);
    array.inputChannels = config.inputSize;
    array.headSize = config.headSize;
    array.paddedHead = paddedRows(config.headSize);
    array.kernelSize = config.kernelSize;
    array.gated = config.gated;

    const int C = array.channels;
    const int Cp = array.paddedChannels;
    const int K = config.kernelSize;
    // A gated layer computes 2C rows: the first C feed the activation, the last C the gate.
    // Each half starts on its own padded block so the kernels see two aligned matrices.
    const int Z = config.gated ? 2 * C : C;
    const int Zp = config.gated ? 2 * Cp : Cp;
    // With C = 3 and Cp = 8, file row 4 (the second gate row) maps to 9. Without gating, i is
    // always below C, so this is the identity.
    const auto zRow = [C, Cp](int i) { return i < C ? i : Cp + (i - C); };

    array.rechannelWeights = AlignedBuffer(static_cast<std::size_t>(config.inputSize) * Cp);
    readDense(reader, array.rechannelWeights.get(), C, config.inputSize, Cp, identityRow);

    for (const int dilation : config.dilations)
    {
        Layer& layer = array.layers.emplace_back();
        layer.dilation = dilation;
        layer.lookback = (K - 1) * dilation;
        // Moving the history back copies the lookback once per stretch of room: with room for
        // at least the lookback (and two slices) that is at most one column per frame.
        layer.capacity = layer.lookback + std::max(layer.lookback, 2 * kSliceFrames);
        // The columns before position stay zero, so the first frames see silence behind them.
        layer.position = layer.lookback;
        layer.history = AlignedBuffer(static_cast<std::size_t>(layer.capacity) * Cp);

        layer.convWeights = AlignedBuffer(static_cast<std::size_t>(K) * C * Zp);
        layer.convBias = AlignedBuffer(static_cast<std::size_t>(Zp));
        // The file order is output row, input channel, tap. The storage gives each tap k its own
        // block of C padded columns, and processSlice points convTaps[k] at that block.
        for (int i = 0; i < Z; ++i)
            for (int j = 0; j < C; ++j)
                for (int k = 0; k < K; ++k)
                    layer.convWeights.get()[(k * C + j) * Zp + zRow(i)] = reader.next();
        readVector(reader, layer.convBias.get(), Z, zRow);

        layer.mixWeights = AlignedBuffer(static_cast<std::size_t>(config.conditionSize) * Zp);
        readDense(reader, layer.mixWeights.get(), Z, config.conditionSize, Zp, zRow);

        layer.residualWeights = AlignedBuffer(static_cast<std::size_t>(C) * Cp);
        layer.residualBias = AlignedBuffer(static_cast<std::size_t>(Cp));
        readDense(reader, layer.residualWeights.get(), C, C, Cp, identityRow);
        readVector(reader, layer.residualBias.get(), C, identityRow);

        const ActivationConfig& act = config.activation;
        layer.activation.kind = act.kind;
        layer.activation.minValue = act.minValue;
        layer.activation.maxValue = act.maxValue;
        layer.activation.minSlope = act.minSlope;
        layer.activation.maxSlope = act.maxSlope;
        if (act.kind == ActivationKind::slopedRelu)
        {
            layer.rowSlopes = AlignedBuffer(static_cast<std::size_t>(Cp));
            // A single slope is broadcast to all C rows; otherwise there is one slope per channel.
            // Padded rows keep slope 0.
            for (int i = 0; i < C; ++i)
                layer.rowSlopes.get()[i] = act.negativeSlopes.size() == 1 ? act.negativeSlopes[0] : act.negativeSlopes[static_cast<std::size_t>(i)];
            // Points into the buffer's heap storage, which stays in place when emplace_back moves
            // the Layer.
            layer.activation.rowSlopes = layer.rowSlopes.get();
        }
        layer.convTaps.resize(static_cast<std::size_t>(K) + 1);
    }

    array.headWeights = AlignedBuffer(static_cast<std::size_t>(C) * array.paddedHead);
    array.headBias = AlignedBuffer(static_cast<std::size_t>(array.paddedHead));
    // Without a head bias in the file the buffer stays zero, so processSlice can always pass it.
    readDense(reader, array.headWeights.get(), config.headSize, C, array.paddedHead, identityRow);
    if (config.headBias)
        readVector(reader, array.headBias.get(), config.headSize, identityRow);
    // A later array's head sum is first written by the previous array's head. This fits because
    // each array's channel count equals the previous head size.
    array.headSum = AlignedBuffer(static_cast<std::size_t>(Cp) * kSliceFrames);
}

void WaveNet::clearState() noexcept
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
        {
            layer.history.clear();
            layer.position = layer.lookback;
        }
}

bool WaveNet::stateIsFinite() const noexcept
{
    for (const auto& array : arrays)
        for (const auto& layer : array.layers)
        {
            const float* history = layer.history.get();
            for (std::size_t i = 0; i < layer.history.size(); ++i)
                if (!std::isfinite(history[i]))
                    return false;
        }
    return true;
}

void WaveNet::makeRoomInHistories(int frames) noexcept
{
    for (auto& array : arrays)
        for (auto& layer : array.layers)
            if (layer.position + frames > layer.capacity)
            {
                const std::size_t rowFloats = static_cast<std::size_t>(array.paddedChannels);
                float* history = layer.history.get();
                std::memmove(history, history + static_cast<std::size_t>(layer.position - layer.lookback) * rowFloats,
                             static_cast<std::size_t>(layer.lookback) * rowFloats * sizeof(float));
                layer.position = layer.lookback;
            }
}

void WaveNet::process(double* input, double* output, int num_frames) noexcept
{
    for (int done = 0; done < num_frames;)
    {
        // No slice is longer than kSliceFrames, which is the size of the scratch blocks and the
        // room each history guarantees.
        const int frames = std::min(kSliceFrames, num_frames - done);
        float* in = inputSlice.get();
        for (int t = 0; t < frames; ++t)
            in[t] = static_cast<float>(input[done + t]);
        processSlice(in, outputSlice.get(), frames, HistoryFill::none);
        const float* out = outputSlice.get();
        for (int t = 0; t < frames; ++t)
            output[done + t] = static_cast<double>(out[t]);
        done += frames;
    }
}

void WaveNet::prewarm()
{
    float silence = 0.0f, discarded = 0.0f;
    processSlice(&silence, &discarded, 1, HistoryFill::withCurrentInput);
}

void WaveNet::processSlice(const float* input, float* output, int frames, HistoryFill fill) noexcept
{
    // Runs before any history pointer is taken, since a move shifts every column of that history.
    makeRoomInHistories(frames);

    // The raw input, one channel with stride 1, is mixed into every layer of every array.
    const DenseTap condition { nullptr, input, 1, 1 };
    const std::size_t numArrays = arrays.size();
    for (std::size_t a = 0; a < numArrays; ++a)
    {
        LayerArray& array = arrays[a];
        const int Cp = array.paddedChannels;
        const int Zp = array.gated ? 2 * Cp : Cp;
        const bool lastArray = a + 1 == numArrays;

        // The first array's layers start from the raw input, later arrays from the previous
        // array's residual stream.
        Layer& first = array.layers.front();
        // Later arrays read arrayOutput, whose column stride is the previous array's padded
        // channel count.
        const DenseTap rechannel { array.rechannelWeights.get(), a == 0 ? input : arrayOutput.get(), a == 0 ? 1 : arrays[a - 1].paddedChannels,
                                   array.inputChannels };
        kernels.accumulate(first.history.get() + static_cast<std::size_t>(first.position) * Cp, Cp, frames, nullptr, nullptr,
                           &rechannel, 1);
        // Only the first array's head sum starts from zero; each later one was just written by the
        // previous array's head.
        if (a == 0)
            std::memset(array.headSum.get(), 0, static_cast<std::size_t>(Cp) * frames * sizeof(float));

        const std::size_t numLayers = array.layers.size();
        for (std::size_t l = 0; l < numLayers; ++l)
        {
            Layer& layer = array.layers[l];
            float* layerInput = layer.history.get() + static_cast<std::size_t>(layer.position) * Cp;
            // Fills the lookback columns before the current one with the current column. Position
            // is never below lookback, so these columns stay inside the buffer.
            if (fill == HistoryFill::withCurrentInput)
                for (int past = 1; past <= layer.lookback; ++past)
                    std::memcpy(layerInput - static_cast<std::ptrdiff_t>(past) * Cp, layerInput, static_cast<std::size_t>(Cp) * sizeof(float));

            const int K = array.kernelSize;
            // Tap k reads (K−1−k)·dilation frames back: with K = 3 and dilation 4, the taps read
            // 8, 4 and 0 frames back.
            for (int k = 0; k < K; ++k)
                layer.convTaps[static_cast<std::size_t>(k)] = DenseTap { layer.convWeights.get() + static_cast<std::size_t>(k) * array.channels * Zp,
                                                                         layerInput - static_cast<std::ptrdiff_t>(K - 1 - k) * layer.dilation * Cp, Cp,
                                                                         array.channels };
            layer.convTaps[static_cast<std::size_t>(K)] = DenseTap { layer.mixWeights.get(), condition.input, condition.inputStride, condition.inputChannels };
            kernels.accumulate(convOutput.get(), Zp, frames, nullptr, layer.convBias.get(), layer.convTaps.data(), K + 1);

            float* activated = convOutput.get();
            if (array.gated)
            {
                activated = gatedOutput.get();
                kernels.gate(convOutput.get(), Cp, frames, layer.activation, activated, array.headSum.get());
            }
            else
                kernels.activate(activated, Cp, frames, layer.activation, array.headSum.get());

            // The last layer's residual output feeds nothing when no array follows.
            const bool lastLayer = l + 1 == numLayers;
            if (!(lastLayer && lastArray))
            {
                float* next = lastLayer ? arrayOutput.get()
                                        : array.layers[l + 1].history.get() + static_cast<std::size_t>(array.layers[l + 1].position) * Cp;
                const DenseTap residual { layer.residualWeights.get(), activated, Cp, array.channels };
                // Residual: the next input is this layer's input plus the bias plus the mixed
                // activation. It is written to the next layer's current column or, after the last
                // layer, to arrayOutput.
                kernels.accumulate(next, Cp, frames, layerInput, layer.residualBias.get(), &residual, 1);
            }
        }

        const DenseTap head { array.headWeights.get(), array.headSum.get(), Cp, array.channels };
        float* headTarget = lastArray ? headOutput.get() : arrays[a + 1].headSum.get();
        kernels.accumulate(headTarget, array.paddedHead, frames, nullptr, array.headBias.get(), &head, 1);

        // Advanced only after the whole array is done, because each residual writes into the next
        // layer at its current position before that layer runs.
        for (auto& layer : array.layers)
            layer.position += frames;
    }

    const int headRows = arrays.back().paddedHead;
    const float* head = headOutput.get();
    // The last head has one channel, so row 0 of each column is the output sample.
    for (int t = 0; t < frames; ++t)
        output[t] = headScale * head[t * headRows];
}
} // namespace nam::detail
