/*
 * Parses and writes network port names. Both parsers rely on split, which yields a host and port
 * or a short reason, and refuse turns that reason and the quoted text into an InvalidValue error.
 * split takes its text as it stands: parseTcpPortName trims blanks first, parseHostPort does not.
 */
#include "core/util/tcp_address.h"

#include <algorithm>
#include <cctype>

#include "core/util/port_messages.h"
#include "core/util/text_format.h"

namespace kelvaro::core::util {

namespace {

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool all(std::string_view s, bool (*allowed)(char)) { return std::all_of(s.begin(), s.end(), allowed); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '.' || c == '_'; }
bool isIpv6Character(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0 || c == ':' || c == '.'; }

std::unexpected<Error> refuse(std::string_view text, std::string_view why) {
    return fail(ErrorKind::InvalidValue, formatText(messages::kTcpAddressRefused, {text, why}));
}

// An IPv6 address: hexadecimal groups and colons (an IPv4 tail allowed),
// with an optional zone ("%eth0") after it.
bool isIpv6Literal(std::string_view s) {
    const std::size_t zone = s.find('%');
    const std::string_view address = s.substr(0, zone);
    // A "%" must be followed by a zone, so "fe80::1%" is refused.
    if (zone != std::string_view::npos && (zone + 1 == s.size() || !all(s.substr(zone + 1), isNameCharacter)))
        return false;
    return address.size() >= 2 && address.find(':') != std::string_view::npos && all(address, isIpv6Character);
}

// An IPv4 address passes this test as well, so split needs no branch for it. 253 characters is the
// longest name DNS allows in text form.
bool isHostName(std::string_view s) {
    return !s.empty() && s.size() <= 253 && all(s, isNameCharacter) && s.front() != '-' && s.front() != '.' &&
           s.find("..") == std::string_view::npos;
}

// The host and the port, or why the text is no address.
std::expected<HostPort, std::string_view> split(std::string_view text, bool anyPort) {
    std::string_view host;
    std::string_view port;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        // When "]" ends the text, substr yields an empty view, so "[::1]" is reported as lacking a
        // port.
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":")
            return std::unexpected(messages::kTcpNoPort);
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
        if (!isIpv6Literal(host)) return std::unexpected(messages::kTcpBadHost);
    } else {
        const std::size_t colon = text.rfind(':');
        if (colon == std::string_view::npos) return std::unexpected(messages::kTcpNoPort);
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
        // The split is at the last colon, so one left in the host reveals an IPv6 address without
        // brackets: "::1:10001" leaves the host "::1".
        if (host.find(':') != std::string_view::npos) return std::unexpected(messages::kTcpIpv6Brackets);
        if (!isHostName(host)) return std::unexpected(messages::kTcpBadHost);
    }
    // Five digits at most keep stol from overflowing and throwing. "70000" gets through here and
    // fails the range test; an empty or non-numeric port becomes -1, which fails it for either
    // lower bound.
    const bool digits = !port.empty() && port.size() <= 5 && all(port, isDigit);
    const long number = digits ? std::stol(std::string(port)) : -1;
    if (number < (anyPort ? 0 : 1) || number > 65535)
        return std::unexpected(anyPort ? messages::kTcpBadListenPort : messages::kTcpBadPort);
    return HostPort{std::string(host), static_cast<std::uint16_t>(number)};
}

}  // namespace

bool isTcpPortName(std::string_view name) {
    name = trimmed(name);
    if (name.size() < kTcpScheme.size()) return false;
    // The scheme constant is already lower case, so just the typed character is lowered. The size
    // test above keeps the comparison inside the name.
    return std::equal(kTcpScheme.begin(), kTcpScheme.end(), name.begin(),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

Result<HostPort> parseHostPort(std::string_view text, bool anyPort) {
    auto parsed = split(text, anyPort);
    if (!parsed) return refuse(text, parsed.error());
    return *parsed;
}

Result<HostPort> parseTcpPortName(std::string_view name) {
    name = trimmed(name);
    if (!isTcpPortName(name)) return refuse(name, messages::kTcpNoScheme);
    auto parsed = split(name.substr(kTcpScheme.size()), false);
    // The error quotes the whole name with its scheme, not the part given to split.
    if (!parsed) return refuse(name, parsed.error());
    return *parsed;
}

std::string tcpPortName(const HostPort& address) {
    // A colon occurs just in IPv6 hosts, which are stored without brackets; putting them back lets
    // parseTcpPortName read the result.
    const bool ipv6 = address.host.find(':') != std::string::npos;
    return std::string(kTcpScheme) + (ipv6 ? "[" + address.host + "]" : address.host) + ":" +
           std::to_string(address.port);
}

}  // namespace kelvaro::core::util
