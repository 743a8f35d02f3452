#include "SystemCallCounter.h"

#include <atomic>
#include <memory>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVREL_SYSTEM_CALL_COUNTER 0
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
  #define TAVREL_SYSTEM_CALL_COUNTER 0
 #endif
#endif
#if ! defined(TAVREL_SYSTEM_CALL_COUNTER) && defined(__linux__) && defined(__x86_64__)
 #define TAVREL_SYSTEM_CALL_COUNTER 1
#elif ! defined(TAVREL_SYSTEM_CALL_COUNTER)
 #define TAVREL_SYSTEM_CALL_COUNTER 0
#endif

#if TAVREL_SYSTEM_CALL_COUNTER
 #include <algorithm>
 #include <cerrno>
 #include <cstddef>
 #include <cstdio>
 #include <cstring>
 #include <dlfcn.h>
 #include <exception>
 #include <linux/audit.h>
 #include <linux/filter.h>
 #include <linux/seccomp.h>
 #include <poll.h>
 #include <sys/ioctl.h>
 #include <sys/prctl.h>
 #include <sys/syscall.h>
 #include <sys/utsname.h>
 #include <thread>
 #include <unistd.h>
 #include <vector>
#endif

namespace tavrel::test
{
namespace
{
/**
    What the supervisor knows of one watched thread. Shared between the
    watched thread (which opens scopes) and its supervisor (which counts), so
    everything is atomic; neither side makes a system call to touch it.
*/
struct Watch
{
    static constexpr int listenerNotYetKnown = -2;
    std::atomic<int> listener { listenerNotYetKnown }; ///< The filter's notification descriptor, or -1 when none could be installed.
    std::atomic<long> threadId { 0 };
    std::atomic<int> openScopes { 0 };
    std::atomic<long> calls { 0 };
    std::array<std::atomic<long>, SystemCallCounts::recorded> numbers {};
    std::array<std::atomic<std::uint64_t>, SystemCallCounts::recorded> instructionPointers {};
};

// A plain pointer to a shared object: reading it makes no call.
thread_local Watch* watchOfThisThread = nullptr;
} // namespace

void SystemCallCounts::add (const SystemCallCounts& other) noexcept
{
    for (long i = 0; i < other.calls && i < (long) other.first.size() && calls + i < (long) first.size(); ++i)
        first[(size_t) (calls + i)] = other.first[(size_t) i];
    watched = watched && other.watched;
    calls += other.calls;
}

ScopedSystemCallCounter::ScopedSystemCallCounter() noexcept
{
    if (auto* watch = watchOfThisThread)
    {
        watch->calls.store (0);
        watch->openScopes.fetch_add (1);
    }
}

ScopedSystemCallCounter::~ScopedSystemCallCounter()
{
    if (auto* watch = watchOfThisThread)
        watch->openScopes.fetch_sub (1);
}

SystemCallCounts ScopedSystemCallCounter::counts() const noexcept
{
    SystemCallCounts result;
    auto* watch = watchOfThisThread;
    if (watch == nullptr)
    {
        result.watched = false;
        return result;
    }

    result.calls = watch->calls.load();
    for (size_t i = 0; i < result.first.size() && (long) i < result.calls; ++i)
        result.first[i] = { watch->numbers[i].load(), watch->instructionPointers[i].load() };
    return result;
}

std::string describe (const SystemCallCounts& counts)
{
    if (! counts.watched)
        return "system calls not watched";

    std::string text = std::to_string (counts.calls) + " system calls";
    for (size_t i = 0; i < counts.first.size() && (long) i < counts.calls; ++i)
    {
        const auto& call = counts.first[i];
        text += (i == 0 ? ": " : ", ") + std::string ("number ") + std::to_string (call.number);
 #if TAVREL_SYSTEM_CALL_COUNTER
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (call.instructionPointer), &info) != 0)
        {
            text += " in ";
            text += info.dli_sname != nullptr ? info.dli_sname : "?";
            text += " (";
            text += info.dli_fname != nullptr ? info.dli_fname : "?";
            text += ")";
        }
 #endif
    }
    if ((size_t) counts.calls > counts.first.size())
        text += ", ...";
    return text;
}

#if TAVREL_SYSTEM_CALL_COUNTER
namespace
{
/** True from Linux 5.5 on, which lets a supervisor answer "run the call as it is"; older kernels would leave the watched thread waiting. */
bool kernelLetsCallsContinue() noexcept
{
    utsname system {};
    int major = 0, minor = 0;
    if (uname (&system) != 0 || std::sscanf (system.release, "%d.%d", &major, &minor) != 2)
        return false;
    return major > 5 || (major == 5 && minor >= 5);
}

/** Every x86-64 system call of the installing thread goes to the listener; other ABIs run unwatched. */
int installNotifyingFilter() noexcept
{
    if (! kernelLetsCallsContinue())
        return -1;

    sock_filter program[] = {
        BPF_STMT (BPF_LD | BPF_W | BPF_ABS, (unsigned) offsetof (seccomp_data, arch)),
        BPF_JUMP (BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT (BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    sock_fprog filter { (unsigned short) (sizeof (program) / sizeof (program[0])), program };

    // Without privileges a filter needs no_new_privs; both apply to this thread only.
    if (prctl (PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return (int) syscall (SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &filter);
}

/** Buffers for one notification and its answer, sized for the running kernel, whose structures may be larger than this program's headers know. */
struct NotificationBuffers
{
    std::vector<std::max_align_t> request, response;

    NotificationBuffers()
    {
        seccomp_notif_sizes sizes {};
        if (syscall (SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
            sizes = {};
        const auto elementsFor = [] (size_t kernelBytes, size_t ourBytes) {
            return std::max (kernelBytes, ourBytes) / sizeof (std::max_align_t) + 1;
        };
        request.resize (elementsFor (sizes.seccomp_notif, sizeof (seccomp_notif)));
        response.resize (elementsFor (sizes.seccomp_notif_resp, sizeof (seccomp_notif_resp)));
    }
};

/**
    Waits for the watched thread's listener, then answers its every
    notification until the filter has no thread left: counts the call when it
    comes from the watched thread inside a scope, then lets the kernel run it
    as if no filter were there. It takes no lock and allocates nothing, so a
    watched call made while holding a lock can never stall it.
*/
void supervise (std::shared_ptr<Watch> watch, NotificationBuffers buffers)
{
    int listener = Watch::listenerNotYetKnown;
    while ((listener = watch->listener.load()) == Watch::listenerNotYetKnown)
        std::this_thread::yield();
    if (listener < 0)
        return;

    for (;;)
    {
        pollfd poller { listener, POLLIN, 0 };
        if (poll (&poller, 1, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            break;
        }
        if ((poller.revents & POLLIN) == 0)
            break; // Hung up: every thread under the filter has ended.

        std::memset (buffers.request.data(), 0, buffers.request.size() * sizeof (std::max_align_t));
        auto* notification = reinterpret_cast<seccomp_notif*> (buffers.request.data());
        if (ioctl (listener, SECCOMP_IOCTL_NOTIF_RECV, notification) != 0)
        {
            if (errno == EINTR || errno == ENOENT)
                continue;
            break;
        }

        if ((long) notification->pid == watch->threadId.load() && watch->openScopes.load() > 0)
        {
            const auto index = (size_t) watch->calls.load();
            if (index < watch->numbers.size())
            {
                watch->numbers[index].store (notification->data.nr);
                watch->instructionPointers[index].store (notification->data.instruction_pointer);
            }
            // Published last: the watched thread reads the count only after the call returned.
            watch->calls.fetch_add (1);
        }

        std::memset (buffers.response.data(), 0, buffers.response.size() * sizeof (std::max_align_t));
        auto* answer = reinterpret_cast<seccomp_notif_resp*> (buffers.response.data());
        answer->id = notification->id;
        answer->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        // ENOENT here only means a signal interrupted the call meanwhile.
        (void) ioctl (listener, SECCOMP_IOCTL_NOTIF_SEND, answer);
    }
    close (listener);
}
} // namespace

bool runOnFilteredThread (const std::function<void()>& work)
{
    auto watch = std::make_shared<Watch>();
    // Started first and left to end by itself when the listener hangs up: it also
    // answers the calls of the watched thread's end, and of any thread it left running.
    std::thread (supervise, watch, NotificationBuffers {}).detach();

    bool installed = false;
    std::exception_ptr failure;
    std::thread worker ([&] {
        watch->threadId.store ((long) gettid());
        const int listener = installNotifyingFilter();
        installed = listener >= 0;
        // From here on every call of this thread waits for the supervisor's answer.
        watch->listener.store (installed ? listener : -1);
        if (! installed)
            return;

        watchOfThisThread = watch.get();
        try
        {
            work();
        }
        catch (...)
        {
            failure = std::current_exception();
        }
        watchOfThisThread = nullptr;
    });
    worker.join();

    if (failure)
        std::rethrow_exception (failure);
    return installed;
}

bool ScopedSystemCallCounter::isAvailable()
{
    static const bool available = runOnFilteredThread ([] {});
    return available;
}

#else

bool runOnFilteredThread (const std::function<void()>&) { return false; }

bool ScopedSystemCallCounter::isAvailable() { return false; }

#endif
} // namespace tavrel::test
