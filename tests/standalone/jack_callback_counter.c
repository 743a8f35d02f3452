/*
    Preloaded into the standalone application (LD_PRELOAD) to count the heap
    allocations, frees and mutex locks made inside its JACK process callback,
    which holds the application's whole audio path: the framework's JACK
    device, device manager and processor player, and the plug-in's
    processBlock.

    The framework loads JACK's library at run time and looks its functions up
    with dlsym; this library answers the look-up of jack_set_process_callback
    with a function that registers a counting trampoline around the
    application's callback. The trampoline counts only while the callback
    runs, only once TAVREL_RT_SKIP_FRAMES frames have passed since the
    application's output first carried sound (start-up is not steady state,
    and the framework's standalone opens the device before it attaches the
    processor, whose processBlock alone makes that sound), and for
    TAVREL_RT_COUNT_CALLBACKS callbacks; then it writes one line to the file
    TAVREL_RT_REPORT:
        callbacks=N frames=N allocations=N frees=N locks=N audible=N peak=X
    "audible" counts the counted callbacks whose output was not silent, "peak"
    is the largest output sample among them: proof that processBlock ran in
    the counted window and not only around it.

    The output is read from the buffers the application itself asks JACK for
    (jack_port_get_buffer, also answered through dlsym) during its callback.
*/
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <math.h>
#include <pthread.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <jack/types.h>

void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);

typedef int (*ProcessCallback) (uint32_t frames, void* argument);
typedef int (*SetProcessCallback) (void* client, ProcessCallback callback, void* argument);
typedef void* (*LookUp) (void*, const char*);
typedef int (*LockMutex) (pthread_mutex_t*);
typedef void* (*GetPortBuffer) (void* port, uint32_t frames);
typedef int (*GetPortFlags) (const void* port);

// Output samples of at least this magnitude count as sound; without a
// processor the framework writes exact zeros.
static const float audibleLevel = 1.0e-6f;
enum { maxOutputs = 64 };

// Initial-exec: reading it never allocates, so the hooks below may use it.
static __thread int counting __attribute__ ((tls_model ("initial-exec")));

static atomic_long allocations, frees, locks;
static LookUp realLookUp;
static LockMutex realLock;
static SetProcessCallback realSetProcessCallback;
static GetPortBuffer realGetPortBuffer;
static GetPortFlags realGetPortFlags;
static ProcessCallback applicationCallback;
static long skipFrames, countCallbacks, framesSinceSound, callbacksCounted, framesCounted, audibleCallbacks;
static int soundHeard;
static float windowPeak;
static const char* reportPath;

// The output buffers the application fetched during the current callback.
// Only JACK's process thread touches these: only it is ever inside.
static __thread int insideCallback __attribute__ ((tls_model ("initial-exec")));
static float* outputBuffers[maxOutputs];
static int outputBufferCount;

static void noteAllocation (void)
{
    if (counting)
        atomic_fetch_add (&allocations, 1);
}

static void findTheRealFunctions (void)
{
    if (realLookUp == NULL)
        realLookUp = (LookUp) dlvsym (RTLD_NEXT, "dlsym", "GLIBC_2.34");
    if (realLookUp == NULL)
        realLookUp = (LookUp) dlvsym (RTLD_NEXT, "dlsym", "GLIBC_2.2.5");
    if (realLock == NULL)
        realLock = (LockMutex) realLookUp (RTLD_NEXT, "pthread_mutex_lock");
}

__attribute__ ((constructor)) static void readTheSettings (void)
{
    findTheRealFunctions();

    const char* skip = getenv ("TAVREL_RT_SKIP_FRAMES");
    const char* count = getenv ("TAVREL_RT_COUNT_CALLBACKS");
    skipFrames = skip != NULL ? atol (skip) : 0;
    countCallbacks = count != NULL ? atol (count) : 0;
    reportPath = getenv ("TAVREL_RT_REPORT");
}

static void writeReport (void)
{
    char line[200];
    const int length = snprintf (line, sizeof line,
                                 "callbacks=%ld frames=%ld allocations=%ld frees=%ld locks=%ld audible=%ld peak=%g\n",
                                 callbacksCounted, framesCounted, atomic_load (&allocations), atomic_load (&frees),
                                 atomic_load (&locks), audibleCallbacks, (double) windowPeak);
    const int file = open (reportPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0)
        return;
    if (write (file, line, (size_t) length) != length)
        perror ("jack_callback_counter: writing the report");
    close (file);
}

static float outputPeak (uint32_t frames)
{
    float peak = 0.0f;
    for (int channel = 0; channel < outputBufferCount; ++channel)
        for (uint32_t i = 0; i < frames; ++i)
        {
            const float sample = outputBuffers[channel][i];
            if (sample != sample)
                return INFINITY; // a NaN is sound too: something wrote it
            if (fabsf (sample) > peak)
                peak = fabsf (sample);
        }
    return peak;
}

static int countingCallback (uint32_t frames, void* argument)
{
    // Only JACK's process thread runs this, one call at a time.
    const int inWindow = soundHeard && framesSinceSound >= skipFrames && callbacksCounted < countCallbacks;

    outputBufferCount = 0;
    insideCallback = 1;
    counting = inWindow;
    const int result = applicationCallback (frames, argument);
    counting = 0;
    insideCallback = 0;

    const float peak = outputPeak (frames);
    if (soundHeard)
        framesSinceSound += frames;
    else
        soundHeard = peak >= audibleLevel;

    if (inWindow)
    {
        framesCounted += frames;
        if (peak >= audibleLevel)
            ++audibleCallbacks;
        if (peak > windowPeak)
            windowPeak = peak;
        if (++callbacksCounted == countCallbacks && reportPath != NULL)
            writeReport();
    }
    return result;
}

// Answers the application's own buffer requests, noting its output buffers.
static void* notingGetPortBuffer (void* port, uint32_t frames)
{
    void* buffer = realGetPortBuffer (port, frames); // the application's call: counted
    if (insideCallback && buffer != NULL && realGetPortFlags != NULL && outputBufferCount < maxOutputs)
    {
        const int wasCounting = counting;
        counting = 0; // our own look-up is not the application's
        if ((realGetPortFlags (port) & JackPortIsOutput) != 0)
            outputBuffers[outputBufferCount++] = (float*) buffer;
        counting = wasCounting;
    }
    return buffer;
}

static int setCountingProcessCallback (void* client, ProcessCallback callback, void* argument)
{
    applicationCallback = callback;
    return realSetProcessCallback (client, countingCallback, argument);
}

void* dlsym (void* handle, const char* name)
{
    if (realLookUp == NULL)
        findTheRealFunctions();
    void* found = realLookUp (handle, name);
    if (found != NULL && strcmp (name, "jack_set_process_callback") == 0)
    {
        realSetProcessCallback = (SetProcessCallback) found;
        return (void*) setCountingProcessCallback;
    }
    if (found != NULL && strcmp (name, "jack_port_get_buffer") == 0)
    {
        realGetPortBuffer = (GetPortBuffer) found;
        realGetPortFlags = (GetPortFlags) realLookUp (handle, "jack_port_flags");
        return (void*) notingGetPortBuffer;
    }
    return found;
}

void* malloc (size_t size)
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    noteAllocation();
    return __libc_calloc (count, size);
}

void* realloc (void* pointer, size_t size)
{
    noteAllocation();
    return __libc_realloc (pointer, size);
}

void* memalign (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, size_t alignment, size_t size)
{
    noteAllocation();
    void* pointer = __libc_memalign (alignment, size);
    if (pointer == NULL)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

void free (void* pointer)
{
    if (counting && pointer != NULL)
        atomic_fetch_add (&frees, 1);
    __libc_free (pointer);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting)
        atomic_fetch_add (&locks, 1);
    if (realLock == NULL) // Called before this library's constructor ran.
        findTheRealFunctions();
    return realLock (mutex);
}
