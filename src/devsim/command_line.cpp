/*
 * Turns the simulator's command-line arguments into a CommandLine, stopping at the first argument
 * it can't accept. Flags are set directly in the loop of parseCommandLine; an option with a value
 * is looked up in a table that pairs its name with a setter function. A setter passes the text to
 * a parser that knows nothing of options and returns nothing for bad input, then either stores the
 * result in the shared Options or builds the error message that names the option. File names and
 * region names are stored without touching a file or a port here.
 */
#include "devsim/command_line.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include "core/util/int_parse.h"

namespace kelvaro::devsim {

// The header declares this pointer extern; without that include the const would be local to this
// file and main could not link to it. The text also covers --version and --mbus, which
// parseCommandLine does not know because main takes them first. Limits and sizes are written out
// by hand, such as 262144 bytes for kProgramMemorySize (0x40000), so a changed constant or default
// needs a change here too.
const char* const kUsage =
    "Usage: kelvaro-devsim [options]\n"
    "\n"
    "Simulates the concentrator's serial boot loader on a pseudo-terminal.\n"
    "The first line on standard output is the path of the port to open\n"
    "(for example /dev/pts/7), followed by a newline; nothing else is\n"
    "written to standard output. Diagnostics and protocol violations go to\n"
    "standard error. The simulator runs until SIGTERM, SIGINT or SIGHUP,\n"
    "then writes the memory dumps and exits with 0 (1 if a dump failed).\n"
    "\n"
    "Memory: area 00 (program, 0x000000-0x03FFFF) and area 01 (external,\n"
    "0x000000-0x01FFFF) start as 0xFF; the protection block at 0x03F000\n"
    "begins with the protection word, most significant byte first, and\n"
    "refuses writes.\n"
    "\n"
    "Options:\n"
    "  --protection WORD     protection word, decimal or 0x-hex (default 0)\n"
    "  --line-rate           pace the line as 115200 baud 8N1: answer a request\n"
    "                        only when its characters would have arrived, send\n"
    "                        answers at 11520 characters per second\n"
    "  --fault-rate P        probability of a fault per request, 0..1 or N%\n"
    "                        (reads: bad checksum or dropped answer; writes:\n"
    "                        refused). Reads of the protection block are spared\n"
    "                        unless --fault-protection is given\n"
    "  --fault-seed N        seed of the fault generator and of the late line\n"
    "                        ends (default 1)\n"
    "  --fault-protection    faults also hit the protection block\n"
    "  --line-end WHEN       what follows every reply to a write or an erase:\n"
    "                        none (the default), now (CR LF right after it) or\n"
    "                        MIN-MAX (CR LF after a pause of MIN to MAX\n"
    "                        milliseconds, e.g. 3-8)\n"
    "  --answer-pause MS     every answer stops for MS milliseconds halfway\n"
    "  --refuse-region R     always refuse writes into region R: P0, P1, P2\n"
    "                        (program regions; 0, 1, 2 alone mean the same),\n"
    "                        E0, E1 (external regions); may be repeated\n"
    "  --dump-area00 FILE    write area 00 (262144 bytes) to FILE at exit\n"
    "  --dump-area01 FILE    write area 01 (131072 bytes) to FILE at exit\n"
    "  --log FILE            log every request and its answer to FILE\n"
    "  --trace FILE          write every character each way to FILE: '> ' and\n"
    "                        a request, '< ' and what went back, bytes outside\n"
    "                        printable ASCII as \\xHH; no times, so two runs of\n"
    "                        the same update give the same file\n"
    "  --version             print the version\n"
    "  --help                show this text\n"
    "\n"
    "M-Bus mode: kelvaro-devsim --mbus DIR [--baud N] [--echo] [--no-pacing]\n"
    "                                     [--faults RATE] [--noise RATE] [--close-after N] [--seed N]\n"
    "                                     [--tcp HOST:PORT]\n"
    "simulates a level converter with M-Bus meters behind it instead of the\n"
    "boot loader; 'kelvaro-devsim --mbus DIR --help' tells more.\n"
    "  --mbus DIR            the meters: every DIR/NAME.hex is one meter's answer\n"
    "  --baud N              rate of the meters addresses.txt gives none (default 2400)\n"
    "  --echo                the converter sends every request back first\n"
    "  --no-pacing           answer at once, without line-rate emulation\n"
    "  --faults RATE         share (0 to 1) of answers lost or with one bit changed\n"
    "  --noise RATE          share (0 to 1) of requests followed by a burst of noise\n"
    "  --close-after N       the converter goes away after N requests: the port hangs up\n"
    "  --seed N              seed of the faults and collision timing (default 1)\n"
    "  --tcp HOST:PORT       a serial-to-Ethernet converter on this address instead\n"
    "                        (port 0: a free one); the first line is tcp://HOST:PORT\n";

namespace {

std::optional<std::uint32_t> parseWord(const std::string& text) {
    // from_chars does not accept a 0x prefix even in base 16, so the prefix is checked and skipped
    // by hand. "0x1F" gives 31; a bare "0x" is too short for this branch and goes to the decimal
    // parser.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        std::uint32_t value = 0;
        const char* end = text.data() + text.size();
        auto [ptr, ec] = std::from_chars(text.data() + 2, end, value, 16);
        // Reaching the end matters as much as the error code: "0x12G" parses as 0x12 and stops at
        // the G. Nine significant digits, as in 0x100000000, overflow the 32 bits and are refused
        // through ec.
        if (ec != std::errc() || ptr != end) return std::nullopt;
        return value;
    }
    return core::util::parseUInt32(text);
}

// Accepts a fraction or a percentage: "5%" loses its sign, parses as 5 and becomes 0.05, the same
// as "0.05". Without the sign, "1" means every request, while "1%" means one in a hundred.
std::optional<double> parseRate(std::string text) {
    bool percent = false;
    if (!text.empty() && text.back() == '%') {
        percent = true;
        text.pop_back();
    }
    double value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The text can be empty here even when the argument was not, since "%" alone has just lost its
    // only character.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    if (percent) value /= 100.0;
    // The range is checked after the division, so "100%" passes and "150%" fails as 1.5. The
    // negated form also refuses NaN, which from_chars can read and which fails both comparisons.
    if (!(value >= 0.0 && value <= 1.0)) return std::nullopt;
    return value;
}

// Whole milliseconds from 0 to kMost. A minus sign is refused because the target is unsigned, and
// a unit such as "5ms" is refused because parsing stops before the end.
std::optional<unsigned> parseMilliseconds(std::string_view text) {
    constexpr unsigned kMost = 1000;
    unsigned value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value > kMost) return std::nullopt;
    return value;
}

// "none", "now" or "MIN-MAX" milliseconds.
bool parseLineEnd(const std::string& text, Options& o) {
    // The two words are tested before the search for a dash. They leave the pause limits as they
    // were, so a "now" after an earlier "3-8" changes just the mode.
    if (text == "none" || text == "now") {
        o.lineEnd = text == "none" ? LineEnd::None : LineEnd::Now;
        return true;
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) return false;
    // "3-8" splits at the first dash into "3" and "8". A missing side, as in "-8" or "3-", becomes
    // an empty text, and "3-8-9" leaves "8-9"; parseMilliseconds refuses them all.
    const auto least = parseMilliseconds(std::string_view(text).substr(0, dash));
    const auto most = parseMilliseconds(std::string_view(text).substr(dash + 1));
    // Equal limits are allowed and give a fixed pause. Nothing is stored before this check passes,
    // so a refused range leaves the options untouched.
    if (!least || !most || *least > *most) return false;
    o.lineEnd = LineEnd::Late;
    o.lineEndMinMs = *least;
    o.lineEndMaxMs = *most;
    return true;
}

// The options that take a value, each with what it does with it.
core::Result<void> setProtection(const std::string& v, Options& o) {
    auto word = parseWord(v);
    if (!word) return core::fail(core::ErrorKind::InvalidValue, "--protection: not a 32-bit number: " + v);
    // Giving the option again replaces the word, as with the other setters that assign a single
    // value.
    o.protectionWord = *word;
    return {};
}

core::Result<void> setFaultRate(const std::string& v, Options& o) {
    auto rate = parseRate(v);
    if (!rate) return core::fail(core::ErrorKind::InvalidValue, "--fault-rate: not a probability from 0 to 1: " + v);
    o.faultRate = *rate;
    return {};
}

// The seed has 64 bits, so it is parsed here and not through the 32-bit helper. It is decimal
// only: "0x10" stops at the x and is refused.
core::Result<void> setFaultSeed(const std::string& v, Options& o) {
    std::uint64_t seed = 0;
    const char* end = v.data() + v.size();
    auto [ptr, ec] = std::from_chars(v.data(), end, seed);
    if (v.empty() || ec != std::errc() || ptr != end)
        return core::fail(core::ErrorKind::InvalidValue, "--fault-seed: not a number: " + v);
    o.faultSeed = seed;
    return {};
}

core::Result<void> setLineEnd(const std::string& v, Options& o) {
    if (parseLineEnd(v, o)) return {};
    // The limit in this message and in the one of setAnswerPause is typed in by hand; it has to
    // follow kMost in parseMilliseconds.
    return core::fail(core::ErrorKind::InvalidValue, "--line-end: none, now or MIN-MAX milliseconds (up to 1000): " + v);
}

core::Result<void> setAnswerPause(const std::string& v, Options& o) {
    auto ms = parseMilliseconds(v);
    if (!ms) return core::fail(core::ErrorKind::InvalidValue, "--answer-pause: milliseconds from 0 to 1000: " + v);
    o.answerPauseMs = *ms;
    return {};
}

core::Result<void> addRefusedRegion(const std::string& v, Options& o) {
    auto region = parseRegionName(v);
    if (!region) return core::fail(core::ErrorKind::InvalidValue, "--refuse-region: unknown region " + v + " (P0, P1, P2, E0, E1)");
    // Adds to the list instead of replacing it, which is what lets the option be repeated. A
    // region named twice is stored twice.
    o.refusedRegions.push_back(*region);
    return {};
}

// A file name: taken as it stands.
template <std::string Options::*field>
core::Result<void> setFileName(const std::string& v, Options& o) {
    // The member to fill is a template argument, so each instance is an ordinary function with the
    // signature that ValueOption::set needs. The path is not opened here, so a file that can't be
    // written goes unnoticed by the parser.
    o.*field = v;
    return {};
}

// The setter is a plain function pointer, which keeps the table constexpr; a lambda with captures
// would not fit.
struct ValueOption {
    std::string_view name;
    core::Result<void> (*set)(const std::string& value, Options& o);
};

// A new option with a value needs a setter, a row here and its lines in kUsage; the parsing loop
// stays as it is. Names have to differ, because the first match wins.
constexpr ValueOption kValueOptions[] = {
    {"--protection", setProtection},
    {"--fault-rate", setFaultRate},
    {"--fault-seed", setFaultSeed},
    {"--line-end", setLineEnd},
    {"--answer-pause", setAnswerPause},
    {"--refuse-region", addRefusedRegion},
    {"--dump-area00", setFileName<&Options::dumpArea00>},
    {"--dump-area01", setFileName<&Options::dumpArea01>},
    {"--log", setFileName<&Options::logPath>},
    {"--trace", setFileName<&Options::tracePath>},
};

// The result points into the constant table and stays valid for the whole run; nullptr tells the
// caller that the name is not an option with a value.
const ValueOption* valueOption(std::string_view name) {
    for (const ValueOption& option : kValueOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

core::Result<CommandLine> parseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    Options& o = line.options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") {
            // The loop goes on after this, so a bad option later on the line still gives an error
            // instead of the help text.
            line.help = true;
        } else if (a == "--line-rate") {
            o.lineRate = true;
        } else if (a == "--fault-protection") {
            o.faultProtection = true;
        } else if (const ValueOption* option = valueOption(a)) {
            // The next argument is taken as the value whatever it looks like: "--log --line-rate"
            // names a log file "--line-rate" and does not set the flag.
            if (i + 1 >= arguments.size()) return core::fail(core::ErrorKind::InvalidValue, a + " needs a value");
            // The increment moves past the value, so the loop does not read it as an option. The
            // setter's error is wrapped again because its Result<void> is not the type returned
            // here.
            if (auto set = option->set(arguments[++i], o); !set) return std::unexpected(set.error());
        } else {
            return core::fail(core::ErrorKind::InvalidValue, "unknown option " + a + " (see --help)");
        }
    }
    return line;
}

}  // namespace kelvaro::devsim
