#include "core/util/atomic_file.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace kelvaro::core::util {

namespace fs = std::filesystem;

Result<void> writeFileAtomic(const fs::path& target, std::string_view bytes) {
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::random_device rd;
    fs::path temp;
    for (int attempt = 0; attempt < 16; ++attempt) {
        temp = folder / (target.filename().string() + ".tmp" + std::to_string(rd() % 1000000));
        std::error_code ec;
        if (!fs::exists(temp, ec)) break;
    }
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return fail("Unable to write to " + target.string());
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.flush();
        if (!out) {
            out.close();
            std::error_code ec;
            fs::remove(temp, ec);
            return fail("Unable to write to " + target.string());
        }
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temp, ignored);
        return fail("Unable to write to " + target.string());
    }
    return {};
}

Result<std::string> readFile(const fs::path& source) {
    std::ifstream in(source, std::ios::binary);
    if (!in) return fail("Unable to read " + source.string());
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return fail("Unable to read " + source.string());
    return buffer.str();
}

}  // namespace kelvaro::core::util
