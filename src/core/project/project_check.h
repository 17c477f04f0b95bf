#pragma once

// The check of a whole project: every problem of its settings, its network
// and its device images at once, each with where it is. `kelvaro check`
// prints it; the configurator shows it.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/images/image_builder.h"
#include "core/util/error.h"

namespace kelvaro::core::project {

enum class Severity {
    Error,    // the images cannot be built or written: the build refuses the project
    Warning,  // it builds, but the device gets something other than the editors show
};

struct Problem {
    Severity severity = Severity::Error;
    ErrorKind kind = ErrorKind::InvalidValue;
    // The file is named relative to the project folder ("pargen.xml",
    // "M_Bus.xml", "bin"); line and column when known; the item is the field
    // ("ED_Hour") or the place in the network ("group 1, node 2").
    ErrorWhere where;
    // One line, beginning with the file or area it is about.
    std::string message;
    // For a problem of the network: the positions (from 0) of its group,
    // node and variable, as far down as it goes.
    std::optional<std::size_t> group = std::nullopt;
    std::optional<std::size_t> node = std::nullopt;
    std::optional<std::size_t> variable = std::nullopt;
};

struct ProjectCheck {
    std::vector<Problem> problems;  // the errors, then the warnings (settings, network, images)
    // The images as Update Device would build them, when they can be built.
    std::optional<images::DeviceImages> images;

    std::size_t count(Severity severity) const;
};

// Loads pargen.xml and M_Bus.xml once each and builds the images in memory.
// Errors are exactly what makes the build fail: a file that cannot be
// loaded (once, not again by each reader), the builder's own refusal, and a
// bin folder that cannot receive the images. Everything else is a warning
// that says what the device gets: the refusals of the settings dialog and
// the M-Bus editor, values the builder falls back on or cuts to their field,
// texts the editor would not take, duplicates the device tolerates, a
// Select_Device that the dialog, the editor and the build read differently,
// an image close to its limit. Nothing is written.
ProjectCheck checkProject(const std::filesystem::path& projectDir);

}  // namespace kelvaro::core::project
