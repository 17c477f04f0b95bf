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
    Error,    // the project cannot be used as it is (a build fails, a dialog refuses OK)
    Warning,  // it builds, but not as the user may think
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
    std::vector<Problem> problems;  // settings, then network, then images
    // The images as Update Device would build them, when they can be built.
    std::optional<images::DeviceImages> images;

    std::size_t count(Severity severity) const;
};

// Loads pargen.xml and M_Bus.xml once each, as the editors and the image
// builder do, and reports: a file that cannot be loaded (once, not again by
// each reader), the checks of the settings dialog, the network read and its
// rules, a Select_Device that the dialog, the editor and the build read
// differently, whether the images can be built and fit, and whether the bin
// folder can receive them. Nothing is written.
ProjectCheck checkProject(const std::filesystem::path& projectDir);

}  // namespace kelvaro::core::project
