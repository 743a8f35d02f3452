#include "support/RequiredCases.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <optional>

namespace
{
using tavrel::test::everyCaseMustRun;
using tavrel::test::rowCannotRun;
using tavrel::test::ScopedEnvironment;

std::optional<juce::String> valueOrNothing (const char* value)
{
    return value != nullptr ? std::optional<juce::String> (value) : std::nullopt;
}

// The same variables and values as scripts/test.sh and tests/support/session.sh.
TEST (RequiredCases, EveryCaseMustRunUnderCiWhenToolsAreRequiredAndAsRoot)
{
    struct Case
    {
        const char* ci;
        const char* requireTools;
        bool asRoot;
        bool mustRun;
    };
    const Case cases[] = {
        { nullptr, nullptr, false, false },
        { "false", "0", false, false },
        { "1", nullptr, false, false },
        { "true", nullptr, false, true },
        { nullptr, "1", false, true },
        { nullptr, nullptr, true, true },
        { "false", "0", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "CI=" << (c.ci ? c.ci : "(unset)") << " TAVREL_REQUIRE_TOOLS="
                                           << (c.requireTools ? c.requireTools : "(unset)") << " root=" << c.asRoot);
        ScopedEnvironment ci ("CI", valueOrNothing (c.ci));
        ScopedEnvironment requireTools ("TAVREL_REQUIRE_TOOLS", valueOrNothing (c.requireTools));
        EXPECT_EQ (everyCaseMustRun (c.asRoot), c.mustRun);
    }
}

// Where every case must run, a row that cannot run fails the test (and the
// caller goes on); elsewhere it is a note that names the row and the reason.
TEST (RequiredCases, RowThatCannotRunFailsWhereEveryCaseMustRunElseIsNoted)
{
    EXPECT_NONFATAL_FAILURE (rowCannotRun ("full disk", "needs root", true), "full disk did not run: needs root");

    ::testing::TestPartResultArray failures;
    ::testing::internal::CaptureStdout();
    {
        ::testing::ScopedFakeTestPartResultReporter reporter (
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        rowCannotRun ("full disk", "needs root", false);
    }
    const auto output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ (failures.size(), 0);
    EXPECT_EQ (output, "[  SKIPPED ] full disk: needs root\n");

    // The tables' own form decides by the process's environment and user.
    ScopedEnvironment ci ("CI", juce::String ("true"));
    EXPECT_NONFATAL_FAILURE (rowCannotRun ("read-only folder", "no mount"), "read-only folder did not run: no mount");
}
} // namespace
