// A stand-in for the updater programs: writes the arguments it was started
// with, one per line, to the file named by KELVARO_RECORD_ARGS_FILE, followed
// by the name it was started under.
#include <cstdlib>
#include <fstream>

int main(int argc, char** argv) {
    const char* target = std::getenv("KELVARO_RECORD_ARGS_FILE");
    if (!target) return 2;
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out << argv[0] << '\n';
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    return out ? 0 : 1;
}
