/*
 * Finds the running executable's folder, gathers the arguments as UTF-8 and sets the console's
 * output code page, through Win32 calls on Windows and through /proc and argv elsewhere.
 */
#include "core/util/program_path.h"

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#include <shellapi.h>

#include "core/util/win_text.h"
#endif

namespace kelvaro::core::util {

std::filesystem::path runningProgramFolder() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        // A path that does not fit is cut and the count equals the buffer's size, so a smaller
        // count means a whole path. Otherwise the buffer doubles, from 260 to 520, and the call is
        // repeated.
        if (n < buffer.size()) {
            buffer.resize(n);
            break;
        }
        buffer.resize(buffer.size() * 2);
    }
    return std::filesystem::path(buffer).parent_path();
#else
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : exe.parent_path();
#endif
}

std::vector<std::string> programArguments(int argc, char** argv) {
#ifdef _WIN32
    (void)argc;
    (void)argv;
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
#else
    // With argc 0 there is no program name to skip, and the range is empty.
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
#endif
}

void useUtf8Console() {
#ifdef _WIN32
    SetConsoleOutputCP(CP_UTF8);
#endif
}

}  // namespace kelvaro::core::util
