/*
 * On Windows, replaces the window procedure of the framework's hidden message window with one that
 * swallows WM_CLOSE and forwards every other message to the saved procedure. On other platforms
 * install does nothing.
 */
#include "MessageWindowCloseGuard.h"

#ifdef _WIN32
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>

namespace juce
{
extern HWND juce_messageWindowHandle; // the framework's hidden message window
}

namespace
{
WNDPROC frameworkProc = nullptr;

LRESULT CALLBACK guardedProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Returning 0 without passing the message on skips the default handling that would destroy the
    // window.
    if (message == WM_CLOSE)
        return 0;

    return CallWindowProcW (frameworkProc, window, message, wParam, lParam);
}
} // namespace

namespace MessageWindowCloseGuard
{
void install()
{
    const auto window = juce::juce_messageWindowHandle;
    // A second swap would save guardedProc itself as the procedure to forward to, so forwarding
    // would call itself.
    if (frameworkProc != nullptr || window == nullptr)
        return;

    frameworkProc = reinterpret_cast<WNDPROC> (
        SetWindowLongPtrW (window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR> (&guardedProc)));
}
} // namespace MessageWindowCloseGuard

#else

namespace MessageWindowCloseGuard
{
void install() {}
} // namespace MessageWindowCloseGuard

#endif
