// Test helper on Windows: writes the command line it was started with, as
// UTF-8, into the file that KELVARO_ARGS_ECHO_OUT names.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cwchar>

int main() {
    const wchar_t* out = _wgetenv(L"KELVARO_ARGS_ECHO_OUT");
    if (!out) return 2;
    const wchar_t* line = GetCommandLineW();
    const int size = WideCharToMultiByte(CP_UTF8, 0, line, -1, nullptr, 0, nullptr, nullptr);
    char* utf8 = new char[static_cast<unsigned>(size)];
    WideCharToMultiByte(CP_UTF8, 0, line, -1, utf8, size, nullptr, nullptr);
    std::FILE* file = _wfopen(out, L"wb");
    if (!file) return 3;
    std::fputs(utf8, file);
    std::fclose(file);
    delete[] utf8;
    return 0;
}
