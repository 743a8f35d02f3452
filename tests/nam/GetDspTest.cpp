/*
 * Tests the model loader and the WaveNet runtime it builds. It checks which files get_dsp refuses
 * and with what message, the nesting-depth guard on JSON records, the rate and levels it reports,
 * and that processing, Reset, prewarm, non-finite recovery and the activations reproduce recorded
 * results. Model files and expected columns come from the shared test data through readModelJson,
 * dataPath, readColumn and runInBlocks. Each refusal starts from a fresh copy of a small model
 * with exactly one field spoiled.
 */
#include "ModelTestData.h"

#include "../support/Watchdog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>

namespace
{
using namespace nam::test;

nlohmann::json smallModel()
{
    // The model is read anew on every call, so one case's spoiled copy never leaks into the next.
    return readModelJson("wavenet_1array_c2_k3_tanh.nam");
}

// A case passes only if loading throws a runtime_error whose text contains messagePart.
struct RefusedCase
{
    const char* name;
    std::function<void(nlohmann::json&)> spoil;
    const char* messagePart;
};

std::vector<RefusedCase> refusedCases()
{
    // The "one weight extra" case expects the message to count 51 weights after one is added, so
    // the small model's file carries 50.
    return {
        { "newer file version", [](auto& m) { m["version"] = "0.6.0"; }, "0.6.0" },
        { "slimmable era version", [](auto& m) { m["version"] = "0.7.0"; }, "0.7.0" },
        { "major version 1", [](auto& m) { m["version"] = "1.5.0"; }, "1.5.0" },
        { "version without patch", [](auto& m) { m["version"] = "0.5"; }, "0.5" },
        { "version with a suffix", [](auto& m) { m["version"] = "0.5.4-beta"; }, "0.5.4-beta" },
        { "version 0.50", [](auto& m) { m["version"] = "0.50.0"; }, "0.50.0" },
        { "LSTM", [](auto& m) { m["architecture"] = "LSTM"; }, "LSTM" },
        { "ConvNet", [](auto& m) { m["architecture"] = "ConvNet"; }, "ConvNet" },
        { "Linear", [](auto& m) { m["architecture"] = "Linear"; }, "Linear" },
        { "SlimmableContainer", [](auto& m) { m["architecture"] = "SlimmableContainer"; }, "SlimmableContainer" },
        { "bottleneck option", [](auto& m) { m["config"]["layers"][0]["bottleneck"] = 1; }, "bottleneck" },
        { "post-stack head", [](auto& m) { m["config"]["head"] = nlohmann::json::object(); }, "head" },
        { "condition model", [](auto& m) { m["config"]["condition_dsp"] = nlohmann::json::object(); }, "condition_dsp" },
        { "unknown activation", [](auto& m) { m["config"]["layers"][0]["activation"] = "Swish"; }, "Swish" },
        { "kernel size as text", [](auto& m) { m["config"]["layers"][0]["kernel_size"] = "3"; }, "kernel_size" },
        { "zero dilation", [](auto& m) { m["config"]["layers"][0]["dilations"] = { 1, 0 }; }, "dilation" },
        { "no layer arrays", [](auto& m) { m["config"]["layers"] = nlohmann::json::array(); }, "layers" },
        { "stereo output", [](auto& m) { m["config"]["layers"][0]["head_size"] = 2; }, "head" },
        { "one weight short", [](auto& m) { m["weights"].erase(m["weights"].size() - 1); }, "too few weights" },
        { "one weight extra", [](auto& m) { m["weights"].push_back(0.5); }, "51 weights" },
    };
}

TEST(GetDsp, refusesWhatItDoesNotImplementWithAMessageNamingIt)
{
    for (const auto& refused : refusedCases())
    {
        SCOPED_TRACE(refused.name);
        auto model = smallModel();
        refused.spoil(model);
        // Both parsing the record and building the model must succeed before a case counts as
        // accepted. An exception other than runtime_error is not caught here and fails the test.
        try
        {
            auto data = nam::parse_model_file(model);
            (void) nam::get_dsp(data);
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(refused.messagePart), std::string::npos) << e.what();
        }
    }
}

TEST(GetDsp, refusesMalformedModelFiles)
{
    // These four files, in order, are not an object, are missing weights and sample_rate, have a
    // weight given as text, and have the version as a number.
    const nlohmann::json broken[] = {
        nlohmann::json::array(),
        { { "version", "0.5.4" }, { "architecture", "WaveNet" }, { "config", smallModel()["config"] } },
        [] { auto m = smallModel(); m["weights"][3] = "x"; return m; }(),
        [] { auto m = smallModel(); m["version"] = 5; return m; }(),
    };
    for (const auto& file : broken)
        EXPECT_THROW((void) nam::get_dsp(file), std::runtime_error) << file.dump().substr(0, 80);

    EXPECT_THROW((void) nam::get_dsp(std::filesystem::path(dataPath("no_such_model.nam"))), std::runtime_error);
    // The second path exists but holds a plain column of numbers rather than JSON.
    EXPECT_THROW((void) nam::get_dsp(std::filesystem::path(dataPath("input_64.txt"))), std::runtime_error);
}

TEST(GetDsp, refusesRecordsNestedDeeperThanAnyModelBeforeCopyingThem)
{
    // The watchdog limits the deep-record checks to 60 seconds.
    tavrel::test::Watchdog guard("deep model records", std::chrono::seconds(60));

    // A recursive copy, print or walk of 100000 levels would overflow the stack;
    // nlohmann's parser and destructor keep stacks of their own.
    const std::string deepText = std::string(100000, '[') + std::string(100000, ']');
    // The deep value is parsed anew for each entry.
    const auto deep = [&] { return nlohmann::json::parse(deepText); };
    const auto deepFile = testing::TempDir() + "deep_model.nam";
    // The file on disk pairs the deep config with an empty weights array. The expected error is
    // still the nesting one, not a weight count.
    std::ofstream(deepFile) << R"({"version":"0.5.4","architecture":"WaveNet","config":)" << deepText << R"(,"weights":[]})";

    // Each of these entry points must refuse the deep value: a parsed file, a record built by
    // parse_model_file, and a file read from disk.
    const std::pair<const char*, std::function<void()>> entries[] = {
        { "parsed file, deep config", [&] { auto m = smallModel(); m["config"] = deep(); (void) nam::get_dsp(m); } },
        { "parsed file, deep metadata", [&] { auto m = smallModel(); m["metadata"] = deep(); (void) nam::get_dsp(m); } },
        { "record, deep config", [&] { auto d = nam::parse_model_file(smallModel()); d.config = deep(); (void) nam::get_dsp(d); } },
        { "record, deep metadata", [&] { auto d = nam::parse_model_file(smallModel()); d.metadata = deep(); (void) nam::get_dsp(d); } },
        { "file on disk", [&] { (void) nam::get_dsp(std::filesystem::path(deepFile)); } },
    };
    for (const auto& [name, call] : entries)
    {
        SCOPED_TRACE(name);
        try
        {
            call();
            ADD_FAILURE() << "accepted";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find("nested deeper"), std::string::npos) << e.what();
        }
    }
    std::remove(deepFile.c_str());

    // The text scan that guards readers which recurse: brackets inside strings do not count.
    EXPECT_EQ(nam::json_text_nesting(R"({"a":[1,{"b":"[[[\"{"}]})"), 3);
    // The expected result is one past the limit, not 100000.
    EXPECT_EQ(nam::json_text_nesting(deepText), nam::kMaxModelNesting + 1);
    EXPECT_LE(nam::json_text_nesting(smallModel().dump()), nam::kMaxModelNesting);
}

TEST(GetDsp, reportsTheFilesRateAndLevelsAndMinusOneForAnUnknownRate)
{
    // This file's metadata gives loudness −20, input and output levels 12, and a prewarm of 4093
    // samples.
    auto standard = nam::get_dsp(std::filesystem::path(dataPath("wavenet_standard_random.nam")));
    EXPECT_EQ(standard->GetExpectedSampleRate(), 48000.0);
    ASSERT_TRUE(standard->HasLoudness());
    EXPECT_EQ(standard->GetLoudness(), -20.0);
    ASSERT_TRUE(standard->HasInputLevel());
    EXPECT_EQ(standard->GetInputLevel(), 12.0);
    ASSERT_TRUE(standard->HasOutputLevel());
    EXPECT_EQ(standard->GetOutputLevel(), 12.0);
    EXPECT_EQ(standard->GetPrewarmSamples(), 4093);

    auto file = smallModel();
    file.erase("sample_rate");
    file["metadata"] = { { "loudness", nullptr }, { "name", "no levels" } };
    auto bare = nam::get_dsp(file);
    // When sample_rate is missing the reported rate is −1, and a null loudness counts as absent.
    // Asking for an absent loudness throws logic_error rather than returning a value.
    EXPECT_EQ(bare->GetExpectedSampleRate(), -1.0);
    EXPECT_FALSE(bare->HasLoudness());
    EXPECT_FALSE(bare->HasInputLevel());
    EXPECT_FALSE(bare->HasOutputLevel());
    EXPECT_THROW((void) bare->GetLoudness(), std::logic_error);
}

TEST(WaveNet, processesBlocksLargerThanThePreparedMaximumAndInPlace)
{
    const auto input = readColumn("input_4096.txt");
    const auto expected = readColumn("wavenet_feather_random.prewarm.expected.txt");

    auto model = nam::get_dsp(std::filesystem::path(dataPath("wavenet_feather_random.nam")));
    // The model is prepared for 64-sample blocks but then given all 4096 samples in one call, in
    // place. The result must still match the prewarmed reference.
    model->Reset(48000.0, 64);
    std::vector<double> buffer = input; // the model writes over its own input
    model->process(buffer.data(), buffer.data(), static_cast<int>(buffer.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(buffer[i], expected[i], 1e-7) << "sample " << i;
}

TEST(WaveNet, resetReturnsToTheSameStateWhateverWasPlayedBefore)
{
    const auto input = readColumn("input_4096.txt");
    auto model = nam::get_dsp(std::filesystem::path(dataPath("wavenet_nano_random.nam")));
    // The first run starts from the state get_dsp leaves, and the second from the state after
    // Reset. Their equality shows that both are the same state, and that the 4096 samples played
    // in between leave no trace.
    const auto first = runInBlocks(*model, input, 256);
    model->Reset(48000.0, 256);
    const auto second = runInBlocks(*model, input, 256);
    EXPECT_EQ(first, second);

    // Without prewarm the histories start from zero: the first output differs from the
    // prewarmed one, because a network's answer to silence is not silence.
    model->SetPrewarmOnReset(false);
    model->Reset(48000.0, 256);
    const auto cold = runInBlocks(*model, input, 256);
    EXPECT_NE(cold[0], first[0]);
}

TEST(WaveNet, forgetsANonFiniteHistoryOnRequestAndKeepsAFiniteOne)
{
    const auto input = readColumn("input_4096.txt");
    auto model = nam::get_dsp(std::filesystem::path(dataPath("wavenet_nano_random.nam")));
    model->Reset(48000.0, 256);
    const auto fresh = runInBlocks(*model, input, 256);

    // A finite history is kept: the model goes on exactly as a twin with the same past.
    auto twin = nam::get_dsp(std::filesystem::path(dataPath("wavenet_nano_random.nam")));
    twin->Reset(48000.0, 256);
    runInBlocks(*twin, input, 256);
    // With a finite history the call returns false and changes nothing. The model's next run
    // equals its twin's, which has the same past.
    EXPECT_FALSE(model->ClearStateIfNotFinite());
    EXPECT_EQ(runInBlocks(*model, input, 256), runInBlocks(*twin, input, 256));

    // NaN, +∞ and −∞ are each fed for one 64-sample block. The call must then report true and
    // bring back exactly the output of a freshly Reset, prewarmed model.
    for (const double poison : { std::nan(""), HUGE_VAL, -HUGE_VAL })
    {
        runInBlocks(*model, std::vector<double>(64, poison), 64);
        EXPECT_TRUE(model->ClearStateIfNotFinite());
        EXPECT_EQ(runInBlocks(*model, input, 256), fresh) << "the state of Reset(), prewarmed";
    }
}

TEST(WaveNet, prewarmLeavesTheStateThatFeedingSilenceLeaves)
{
    const auto input = readColumn("input_4096.txt");
    for (const char* name : { "wavenet_standard_random.nam", "wavenet_gated_c2_k2.nam" })
    {
        SCOPED_TRACE(name);
        auto fed = nam::get_dsp(std::filesystem::path(dataPath(name)));
        fed->SetPrewarmOnReset(false);
        fed->Reset(48000.0, 512);
        // Feeding 5000 silent samples with prewarm off must leave the same state as the freshly
        // loaded model's own prewarm. That count is more than the standard file's 4093 prewarm
        // samples.
        const std::vector<double> silence(5000, 0.0);
        (void) runInBlocks(*fed, silence, 512);

        auto prewarmed = nam::get_dsp(std::filesystem::path(dataPath(name)));
        const auto expected = runInBlocks(*fed, input, 64);
        const auto actual = runInBlocks(*prewarmed, input, 64);
        ASSERT_EQ(actual.size(), expected.size());
        // Bit for bit with GCC; other compilers may contract the arithmetic differently.
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR(actual[i], expected[i], 1e-6) << "sample " << i;
    }
}

// A one-channel network whose output is act(x): the input passes the rechannel, the
// convolution and the head with weight 1, the mix-in and the residual are zero, scale 1.
nlohmann::json activationProbe(const nlohmann::json& activation)
{
    nlohmann::json layer = { { "input_size", 1 }, { "condition_size", 1 }, { "head_size", 1 },   { "channels", 1 },
                             { "kernel_size", 1 }, { "dilations", { 1 } }, { "activation", activation }, { "gated", false },
                             { "head_bias", false } };
    return { { "version", "0.5.4" },
             { "architecture", "WaveNet" },
             { "config", { { "layers", { layer } }, { "head", nullptr }, { "head_scale", 0.02 } } },
             { "weights", { 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0, 1.0 } },
             { "sample_rate", 48000 } };
}

TEST(WaveNet, computesEveryActivationAsTheRecordedTableSays)
{
    std::ifstream table(dataPath("activations_table.txt"));
    std::string header;
    // The header line is skipped. Each following row holds x in column 0 and then one column of
    // expected outputs per activation.
    std::getline(table, header);
    std::vector<std::vector<double>> rows;
    for (std::string line; std::getline(table, line);)
    {
        std::istringstream values(line);
        rows.emplace_back(std::istream_iterator<double>(values), std::istream_iterator<double>());
    }
    ASSERT_EQ(rows.size(), 13u);

    // Several spellings map to the same column. The LeakyReLU string, the LeakyReLU object with
    // slope 0.01 and a PReLU with no slopes all share column 6, and both LeakyHardtanh forms share
    // column 10.
    const std::pair<nlohmann::json, int> activations[] = {
        { "Tanh", 1 },
        { "Fasttanh", 2 },
        { "Sigmoid", 3 },
        { "Hardtanh", 5 },
        { "LeakyReLU", 6 },
        { { { "type", "LeakyReLU" }, { "negative_slope", 0.01 } }, 6 },
        { { { "type", "PReLU" } }, 6 },
        { "SiLU", 7 },
        { "Hardswish", 8 },
        { "Softsign", 9 },
        { "LeakyHardtanh", 10 },
        { { { "type", "LeakyHardTanh" }, { "min_val", -1.0 }, { "max_val", 1.0 } }, 10 },
    };
    for (const auto& [activation, column] : activations)
    {
        SCOPED_TRACE(activation.dump());
        auto model = nam::get_dsp(activationProbe(activation));
        model->SetPrewarmOnReset(false);
        for (const auto& row : rows)
        {
            // Prewarm is off and the model is Reset before each one-sample call, so every row
            // starts from a zeroed history.
            model->Reset(48000.0, 1);
            double x = row[0], y = 0.0;
            model->process(&x, &y, 1);
            // The tolerance is absolute (1e-6) for results below 1 in size and relative above
            // that.
            EXPECT_NEAR(y, row[static_cast<std::size_t>(column)], 1e-6 * std::max(1.0, std::abs(row[static_cast<std::size_t>(column)])))
                << "x = " << row[0];
        }
    }

    // ReLU has no table column and is checked exactly. out starts at 1, so a zero result shows
    // that it was really written.
    auto relu = nam::get_dsp(activationProbe("ReLU"));
    relu->SetPrewarmOnReset(false);
    for (const double x : { -2.0, 0.0, 0.75 })
    {
        relu->Reset(48000.0, 1);
        double in = x, out = 1.0;
        relu->process(&in, &out, 1);
        EXPECT_EQ(out, std::max(x, 0.0));
    }
}

TEST(WaveNet, appliesOnePReLUSlopePerChannel)
{
    // Two channels fed the same input; the head adds channel 0 and ten times channel 1.
    nlohmann::json layer = { { "input_size", 1 }, { "condition_size", 1 }, { "head_size", 1 }, { "channels", 2 }, { "kernel_size", 1 },
                             { "dilations", { 1 } }, { "activation", { { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } } },
                             { "gated", false }, { "head_bias", false } };
    // The rechannel copies the input to both channels, the identity convolution keeps them apart,
    // the residual is zero, and the head weighs channel 1 ten times as much as channel 0.
    const std::vector<double> weights = { 1, 1,             // rechannel
                                          1, 0, 0, 1, 0, 0, // conv (identity) and its bias
                                          0, 0,             // mix-in
                                          0, 0, 0, 0, 0, 0, // residual and its bias
                                          1, 10,            // head
                                          1 };              // head scale
    auto model = nam::get_dsp(nlohmann::json { { "version", "0.5.0" }, { "architecture", "WaveNet" },
                                               { "config", { { "layers", { layer } }, { "head", nullptr }, { "head_scale", 1 } } },
                                               { "weights", weights } });
    double x = -1.0, y = 0.0;
    model->process(&x, &y, 1);
    // With x = −1 both channels hold −1, and PReLU turns them into −0.1 and −0.2. The head then
    // gives −0.1 + 10 × (−0.2) = −2.1, scaled by 1.
    EXPECT_NEAR(y, -0.1 - 10 * 0.2, 1e-6);
}
} // namespace
