/*
 * Turns the command line of the M-Bus simulator into an MBusLineOptions, loads the meters and
 * serves them until an end signal comes. Help is looked for first; then parse fills the options,
 * the bus is loaded from them and moved into the line, and the line's start and stop go to
 * serveUntilEndSignal. The counters are printed after stop has joined the line's thread, so they
 * are final, and on standard error, so a served run puts just the port's name on standard output.
 * The exit code is 0 after help or a served run, 2 for rejected arguments and 1 when loading or
 * starting fails.
 */
#include <cstdio>
#include <cstdlib>

#include "core/mbus_wire/master.h"
#include "core/util/int_parse.h"
#include "core/util/tcp_address.h"
#include "devsim/mbus_line.h"
#include "devsim/serve.h"

namespace kelvaro::devsim {

namespace {

constexpr const char* kMbusUsage =
    "Usage: kelvaro-devsim --mbus DIR [--baud N] [--echo] [--no-pacing] [--faults RATE] [--noise RATE]\n"
    "                      [--close-after N] [--seed N] [--tcp HOST:PORT] [--addresses FILE]\n"
    "A level converter with M-Bus meters behind it, on a pseudo-terminal whose path is printed on the first line.\n"
    "With --tcp a serial-to-Ethernet converter instead: it listens on HOST:PORT (port 0: a free one) and the first\n"
    "line is the port a master opens, tcp://HOST:PORT with the port it got (\"tcp://127.0.0.1:40213\"). One\n"
    "client at a time; a new one replaces the one before. Its serial side runs at --baud.\n"
    "Every DIR/NAME.hex (an RSP_UD frame as hexadecimal text) is a meter: it answers at the primary address its\n"
    "frame carries, or the one DIR/addresses.txt gives (lines \"NAME ADDRESS [BAUD]\"), and at the secondary address\n"
    "of its header, only at its own baud rate (BAUD, else --baud). Meters answering at once collide on the line.\n"
    "A meter that answers in several frames (more records follow) has DIR/NAME.1.hex, DIR/NAME.2.hex, ...: each\n"
    "REQ_UD2 with the frame count bit toggled gets the next frame, the same bit again repeats the last one.\n"
    "A request takes its line time before a meter answers; answers go at the rate the master set on the port.\n"
    "  --baud N        rate of the meters addresses.txt gives none (default 2400)\n"
    "  --echo          the converter sends every request back before the answer\n"
    "  --no-pacing     answer at once, without line-rate emulation\n"
    "  --faults RATE   share (0 to 1) of answers lost or with one bit changed\n"
    "  --noise RATE    share (0 to 1) of requests followed by a burst of 1 to 64 random bytes\n"
    "  --close-after N the converter goes away after N requests: the port hangs up (the connection closes)\n"
    "  --seed N        seed of the faults and collision timing (default 1)\n"
    "  --addresses FILE the meters' addresses from FILE in place of DIR/addresses.txt; a line \"* ADDRESS\" sets\n"
    "                  every meter without a line of its own (\"* 0\": all at address 0, as from the factory)\n"
    "Meters take a new primary address or baud rate a master sends them (SND_UD) and keep it until the end.\n";

// An option that needs a value but stands last fails its `hasValue` test and falls through to the
// final else, so a lone "--baud" is rejected like an unknown word. `++i` takes the value out of
// the loop, so it is not read as an option itself. A repeated option overwrites the earlier one.
// `o` may be partly filled when this gives false.
bool parse(const std::vector<std::string>& args, MBusLineOptions& o) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--mbus" && hasValue) o.dir = args[++i];
        else if (a == "--addresses" && hasValue) o.addresses = args[++i];
        else if (a == "--baud" && hasValue) {
            auto n = core::util::parseInt(args[++i]);
            // Checked before the cast, so that only a rate isMbusBaudRate accepts reaches the
            // unsigned field, by which the line later divides to get its character time.
            if (!n || !core::mbus_wire::isMbusBaudRate(*n)) return false;
            o.baud = static_cast<std::uint32_t>(*n);
        } else if (a == "--echo") o.echo = true;
        else if (a == "--no-pacing") o.pacing = false;
        else if (a == "--tcp" && hasValue) {
            auto address = core::util::parseHostPort(args[++i], true);
            if (!address) {
                // Reported here because the caller answers every false with the same usage text,
                // which would not tell what is wrong with the address.
                reportError("--tcp " + address.error().message);
                return false;
            }
            o.tcp = *address;
        } else if (a == "--faults" && hasValue) o.faults.rate = std::atof(args[++i].c_str());
        else if (a == "--noise" && hasValue) o.faults.noise = std::atof(args[++i].c_str());
        else if (a == "--close-after" && hasValue) {
            auto n = core::util::parseInt(args[++i]);
            // Zero is refused because MBusLine::run takes a closeAfter of 0 as "never". With 3,
            // the converter goes away when bytes arrive after the third request was handled.
            if (!n || *n < 1) return false;
            o.faults.closeAfter = *n;
        }
        else if (a == "--seed" && hasValue) {
            auto n = core::util::parseInt(args[++i]);
            if (!n) return false;
            // Every number parseInt accepts is a seed: the cast keeps its low 32 bits.
            o.faults.seed = static_cast<std::uint32_t>(*n);
        } else return false;
    }
    return !o.dir.empty();
}

}  // namespace

int runMbusSimulator(const std::vector<std::string>& arguments) {
    MBusLineOptions options;
    // This scan runs before parse, so help wins wherever it stands, even behind an option that
    // parse would reject.
    for (const auto& a : arguments)
        if (a == "--help" || a == "-h") {
            std::fputs(kMbusUsage, stdout);
            return 0;
        }
    if (!parse(arguments, options)) {
        std::fputs(kMbusUsage, stderr);
        return 2;
    }
    auto bus = MBusBus::load(options.dir, options.faults, options.baud, options.addresses);
    if (!bus) return reportError(bus.error().message);
    // Taken now because `*bus` is moved into the line next, and the summary at the end still needs
    // the count.
    const std::size_t meters = bus->meters().size();
    MBusLine line(std::move(*bus), options);
    // A start that failed has already been reported, and no summary follows; stop then runs from
    // the line's destructor.
    if (const int ended = serveUntilEndSignal([&] { return line.start(); }, [&] { line.stop(); }); ended != 0)
        return ended;
    std::fprintf(stderr, "kelvaro-devsim: %zu meters, %llu requests, %llu collisions\n", meters,
                 static_cast<unsigned long long>(line.requests()), static_cast<unsigned long long>(line.collisions()));
    return 0;
}

}  // namespace kelvaro::devsim
