#pragma once

#include <juce_core/juce_core.h>

#include <set>

#if defined(__linux__)
 #include <sys/inotify.h>
 #include <unistd.h>
#endif

namespace tavrel::test
{
/** The names of the files that anything opens inside one folder while it
    lives (the kernel reports each open; looking a file up does not count).
    Linux only (inotify): elsewhere it watches nothing. */
class FilesOpenedIn
{
public:
#if defined(__linux__)
    static constexpr bool available = true;

    explicit FilesOpenedIn (const juce::File& folder)
        : descriptor (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC))
    {
        if (descriptor >= 0)
            inotify_add_watch (descriptor, folder.getFullPathName().toRawUTF8(), IN_OPEN);
    }

    ~FilesOpenedIn()
    {
        if (descriptor >= 0)
            ::close (descriptor);
    }

    /** The files opened so far; "(too many to tell)" when the kernel's queue overflowed. */
    std::set<juce::String> names()
    {
        alignas (inotify_event) char buffer[64 * 1024];
        for (ssize_t length; (length = ::read (descriptor, buffer, sizeof (buffer))) > 0;)
        {
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    opened.insert ("(too many to tell)");
                else if ((event->mask & IN_ISDIR) == 0 && event->len > 0)
                    opened.insert (juce::String::fromUTF8 (event->name));
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
        return opened;
    }

    bool isWatching() const { return descriptor >= 0; }

private:
    int descriptor;
    std::set<juce::String> opened;
#else
    static constexpr bool available = false;
    explicit FilesOpenedIn (const juce::File&) {}
    std::set<juce::String> names() { return {}; }
    bool isWatching() const { return false; }
#endif
};
} // namespace tavrel::test
