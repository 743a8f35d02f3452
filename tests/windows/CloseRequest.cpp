// Asks a running program to close the way Windows tools do (taskkill without
// /f): WM_CLOSE to each of its top-level windows. Hidden windows get theirs
// first and the visible ones a moment later, the order in which a lost quit
// request used to leave the standalone running; the program must still quit.
//   CloseRequest.exe <program.exe>     exit status 0 when a window was asked
#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <vector>

namespace
{
struct Search
{
    std::vector<DWORD> processes;
    bool visible = false;
    int asked = 0;
};

BOOL CALLBACK askToClose (HWND window, LPARAM data)
{
    auto& search = *reinterpret_cast<Search*> (data);
    DWORD process = 0;
    GetWindowThreadProcessId (window, &process);

    for (const auto wanted : search.processes)
    {
        if (process == wanted && (IsWindowVisible (window) != FALSE) == search.visible)
        {
            PostMessageW (window, WM_CLOSE, 0, 0);
            ++search.asked;
        }
    }
    return TRUE;
}

std::vector<DWORD> processesNamed (const wchar_t* name)
{
    std::vector<DWORD> found;
    const auto snapshot = CreateToolhelp32Snapshot (TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;

    PROCESSENTRY32W entry {};
    entry.dwSize = sizeof (entry);
    for (auto more = Process32FirstW (snapshot, &entry); more; more = Process32NextW (snapshot, &entry))
        if (_wcsicmp (entry.szExeFile, name) == 0)
            found.push_back (entry.th32ProcessID);

    CloseHandle (snapshot);
    return found;
}
} // namespace

int wmain (int argc, wchar_t** argv)
{
    if (argc != 2)
    {
        std::fputs ("usage: CloseRequest <program.exe>\n", stderr);
        return 2;
    }

    Search search;
    search.processes = processesNamed (argv[1]);

    search.visible = false;
    EnumWindows (askToClose, reinterpret_cast<LPARAM> (&search));
    Sleep (500);
    search.visible = true;
    EnumWindows (askToClose, reinterpret_cast<LPARAM> (&search));

    std::printf ("close requested from %d window(s)\n", search.asked);
    return search.asked > 0 ? 0 : 1;
}
