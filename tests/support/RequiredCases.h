#pragma once

#include <gtest/gtest.h>

#if ! defined (_WIN32)
 #include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace tavrel::test
{
inline bool runsAsRoot()
{
#if defined (_WIN32)
    return false;
#else
    return ::geteuid() == 0;
#endif
}

/** Where no case may skip for want of what the machine lacks: under CI
    (CI=true, or TAVREL_REQUIRE_TOOLS=1 as scripts/test.sh sets) and as root,
    which can make every restriction the tests need. A skip there would hide
    a case that never ran. Reads the environment; asRoot says whether the
    process runs as root. */
inline bool everyCaseMustRun (bool asRoot)
{
    const auto is = [] (const char* name, const char* value)
    {
        const char* set = std::getenv (name);
        return set != nullptr && std::strcmp (set, value) == 0;
    };
    return is ("CI", "true") || is ("TAVREL_REQUIRE_TOOLS", "1") || asRoot;
}

inline bool everyCaseMustRun()
{
    return everyCaseMustRun (runsAsRoot());
}

/** A row of a table that cannot run here: a failure where every case must
    run (mustRun), elsewhere a note in the output. The caller goes on to the
    next row. */
inline void rowCannotRun (const std::string& what, const std::string& why, bool mustRun)
{
    if (mustRun)
        ADD_FAILURE() << what << " did not run: " << why;
    else
        std::cout << "[  SKIPPED ] " << what << ": " << why << std::endl;
}

/** The same, where this process's environment and user decide. */
inline void rowCannotRun (const std::string& what, const std::string& why)
{
    rowCannotRun (what, why, everyCaseMustRun());
}
} // namespace tavrel::test
