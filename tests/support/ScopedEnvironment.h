#pragma once

#include <juce_core/juce_core.h>

#include <optional>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <cstdlib>
#endif

namespace tavrel::test
{
/** The value of an environment variable, or nothing when it is not set.
    On Windows the process's own environment, which GetTempPathW reads. */
inline std::optional<juce::String> environmentVariable (const char* name)
{
#if JUCE_WINDOWS
    const auto wideName = juce::String (name);
    const auto length = ::GetEnvironmentVariableW (wideName.toWideCharPointer(), nullptr, 0);
    if (length == 0)
        return std::nullopt;
    juce::HeapBlock<wchar_t> value (length + 1, true);
    ::GetEnvironmentVariableW (wideName.toWideCharPointer(), value.get(), length + 1);
    return juce::String (value.get());
#else
    const char* value = std::getenv (name);
    return value != nullptr ? std::optional<juce::String> (juce::String (juce::CharPointer_UTF8 (value))) : std::nullopt;
#endif
}

/** Sets (or, given nothing, removes) an environment variable. */
inline void setEnvironmentVariable (const char* name, const std::optional<juce::String>& value)
{
#if JUCE_WINDOWS
    ::SetEnvironmentVariableW (juce::String (name).toWideCharPointer(), value ? value->toWideCharPointer() : nullptr);
#else
    if (value.has_value())
        ::setenv (name, value->toRawUTF8(), 1);
    else
        ::unsetenv (name);
#endif
}

/** Sets or removes one environment variable for the life of the object. */
class ScopedEnvironment
{
public:
    ScopedEnvironment (const char* variableName, const std::optional<juce::String>& value)
        : name (variableName), previous (environmentVariable (variableName))
    {
        setEnvironmentVariable (name, value);
    }

    ~ScopedEnvironment() { setEnvironmentVariable (name, previous); }

    ScopedEnvironment (const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator= (const ScopedEnvironment&) = delete;

private:
    const char* name;
    std::optional<juce::String> previous;
};

/** True in a Windows program that runs under Wine. */
inline bool runsUnderWine()
{
#if JUCE_WINDOWS
    const auto ntdll = ::GetModuleHandleW (L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress (ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}
} // namespace tavrel::test
