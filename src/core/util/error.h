#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <utility>

namespace kelvaro::core {

// What went wrong, for callers that branch on it (and for `kelvaro check
// --json`); the user reads `Error::message`.
enum class ErrorKind {
    NotFound,       // a file, folder, item or program that is not there
    NotWellFormed,  // a file that is not what its format allows
    InvalidValue,   // a value outside what the field takes
    Refused,        // a request the rules refuse (a name, a size, a state)
    Io,             // the system failed to read, write or start something
    CutShort,       // input that ends before it is whole: more of it may follow
};

// The kind's name in machine-readable reports ("not-well-formed").
constexpr const char* errorKindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::NotFound: return "not-found";
        case ErrorKind::NotWellFormed: return "not-well-formed";
        case ErrorKind::InvalidValue: return "invalid-value";
        case ErrorKind::Refused: return "refused";
        case ErrorKind::Io: return "io";
        case ErrorKind::CutShort: return "cut-short";
    }
    return "invalid-value";
}

// Where the problem is. Every part is optional: a file alone, a file with a
// line and column (XML), or an item of a model ("Group 2/Node 5").
struct ErrorWhere {
    std::string file;
    int line = 0;    // 1-based; 0 = not known
    int column = 0;  // 1-based; 0 = not known
    std::string item;
    std::size_t offset = 0;  // binary input: the byte where it goes wrong
};

// A failure with the text the user is shown.
struct Error {
    std::string message;
    ErrorKind kind = ErrorKind::InvalidValue;
    ErrorWhere where{};
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(ErrorKind kind, std::string message, ErrorWhere where = {}) {
    return std::unexpected<Error>(Error{std::move(message), kind, std::move(where)});
}

// What a reader got before it stopped, together with why it stopped: the
// value is always usable; `error` is set when the read was not complete.
template <typename T>
struct Partial {
    T value{};
    std::optional<Error> error;

    bool complete() const { return !error.has_value(); }
};

}  // namespace kelvaro::core
