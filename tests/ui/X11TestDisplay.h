#pragma once

#include <juce_core/juce_core.h>
#include <dlfcn.h>

namespace tavrel::test
{
/** True when an X server is reachable, so that real top-level windows can be
    made. Also installs a silent X error handler: outside the standalone
    application the framework leaves Xlib's default one, which ends the process
    on harmless errors such as an unknown atom. */
inline bool prepareX11Display()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;

    static const bool ready = []
    {
        auto* xlib = dlopen ("libX11.so.6", RTLD_NOW | RTLD_GLOBAL);
        if (xlib == nullptr)
            return false;

        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);
        auto* setErrorHandler = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler"));
        if (setErrorHandler == nullptr)
            return false;

        setErrorHandler ([] (void*, void*) { return 0; });
        return true;
    }();

    return ready;
}
} // namespace tavrel::test
