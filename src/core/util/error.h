#pragma once

#include <expected>
#include <string>

namespace kelvaro::core {

// A failure with the text the user is shown.
struct Error {
    std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
    return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace kelvaro::core
