#pragma once

/**
    Keeps the framework's hidden message window alive through close requests.

    On Windows that window is an ordinary top-level window, so a close request
    sent to every window of the program (taskkill without /f, installers,
    session shutdown tools) reaches it too, and the default handling destroys
    it. Every later quit request is posted to that window and so is lost: the
    main window closes its content but the program never ends. The guard makes
    the hidden window ignore WM_CLOSE; the main window's close still quits.
    Does nothing on other platforms.
*/
namespace MessageWindowCloseGuard
{
/** Installs the guard once; later calls do nothing. Message thread, after the
    message manager exists. */
void install();
} // namespace MessageWindowCloseGuard
