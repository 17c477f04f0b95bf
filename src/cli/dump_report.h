#pragma once

#include <string>

#include "cli/report_tree.h"
#include "core/images/image_decoder.h"

namespace kelvaro::cli {

// The readable form of a decoded image: every record with its offset, its
// fields and the texts of the M-Bus value tables.
// A network image's report begins with a summary: groups, nodes, variables,
// title and size, and the padding left out when the file was a device region.
ReportNode networkReport(const std::string& fileName, const core::images::DecodedNetworkImage& image,
                         std::size_t padding = 0);
ReportNode parameterReport(const std::string& fileName, const core::images::DecodedParameterImage& image);

}  // namespace kelvaro::cli
