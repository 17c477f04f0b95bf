#pragma once

#include <string>

#include "cli/report_tree.h"
#include "core/images/image_decoder.h"

namespace kelvaro::cli {

// The readable form of a decoded image: every record with its offset, its
// fields and the texts of the M-Bus value tables.
ReportNode networkReport(const std::string& fileName, const core::images::DecodedNetworkImage& image);
ReportNode parameterReport(const std::string& fileName, const core::images::DecodedParameterImage& image);

}  // namespace kelvaro::cli
