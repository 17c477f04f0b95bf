#include "core/mbus/checks.h"

#include "core/mbus/messages.h"
#include "core/mbus/value_tables.h"
#include "core/util/int_parse.h"

namespace kelvaro::core::mbus {

std::size_t textLength(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += (c >= 0xF0) ? 2 : 1;      // four-byte sequences need a surrogate pair
    }
    return units;
}

std::optional<std::string_view> checkGroup(const TMBusNetwork& network, std::int32_t baudrate, std::int32_t parity,
                                           const TBaud* modifying) {
    if (isLineSettingInUse(network, baudrate, parity, modifying)) return messages::kLineSettingInUse;
    return std::nullopt;
}

std::optional<std::string_view> checkNodeAddress(const TBaud& group, bool primaryChosen, std::string_view primaryText,
                                                 std::string_view secondaryText, const TNodo* modifying) {
    if (primaryChosen) {
        auto id = util::parseInt(primaryText);
        if (!id || *id < kPrimaryAddressMin || *id > kPrimaryAddressMax) return messages::kPrimaryAddressRange;
        if (isPrimaryAddressInUse(group, *id, modifying)) return messages::kPrimaryAddressInUse;
        return std::nullopt;
    }
    auto secondary = util::parseInt(secondaryText);
    if (!secondary || *secondary < 0 || static_cast<std::uint32_t>(*secondary) > kSecondaryAddressMax) {
        return messages::kSecondaryAddressRange;
    }
    if (isSecondaryAddressInUse(group, static_cast<std::uint32_t>(*secondary), modifying)) {
        return messages::kSecondaryAddressInUse;
    }
    return std::nullopt;
}

namespace {

bool intWithin(std::string_view text, std::int32_t min, std::int32_t max) {
    auto value = util::parseInt(text);
    return value && *value >= min && *value <= max;
}

}  // namespace

std::optional<std::string_view> checkVariableEntry(const VariableEntry& entry) {
    if (entry.storageNumberShown && !util::parseUInt32(entry.storageNumber)) return messages::kStorageNumberRange;
    if (entry.tariffShown && !intWithin(entry.tariff, 0, kTariffMax)) return messages::kTariffRange;
    if (entry.dim == kDimVariableLength && !intWithin(entry.length, 0, kLengthMax)) return messages::kLengthRange;
    if (entry.positionChecked && !intWithin(entry.position, kPositionMin, kPositionMax)) {
        return messages::kPositionRange;
    }
    return std::nullopt;
}

namespace {

std::string groupPlace(std::size_t index, const TBaud& g) {
    std::string text = "group " + std::to_string(index + 1) + " (";
    auto baud = tableText(kBaudRateTexts, g.Baudrate);
    auto parity = tableText(kParityTexts, g.Parity);
    text += baud ? std::string(*baud) + " baud" : "Baudrate " + std::to_string(g.Baudrate);
    text += ", ";
    text += parity ? std::string(*parity) : "Parity " + std::to_string(g.Parity);
    return text + ")";
}

std::string nodePlace(std::size_t index, const TNodo& n) {
    std::string text = "node " + std::to_string(index + 1) + " (";
    text += n.Type_ID == kAddressPrimary ? "ID " + std::to_string(n.ID)
                                         : "Secondary ID " + std::to_string(n.Secondary_address);
    if (!n.Descrizione.empty()) text += " - " + n.Descrizione;
    return text + ")";
}

std::string variablePlace(std::size_t index, const TVariabile& v) {
    std::string text = "variable " + std::to_string(index + 1);
    if (!v.Desc.empty()) text += " (" + v.Desc + ")";
    return text;
}

// Collects the problems of one network, each tagged with its place.
class Collector {
public:
    explicit Collector(std::vector<NetworkProblem>& out) : out_(out) {}

    void at(std::optional<std::size_t> g, std::optional<std::size_t> n, std::optional<std::size_t> v,
            std::string where) {
        group_ = g;
        node_ = n;
        variable_ = v;
        where_ = std::move(where);
    }

    void add(std::string message) { out_.push_back({group_, node_, variable_, where_, std::move(message)}); }
    void add(std::string_view message) { add(std::string(message)); }

    void range(std::string_view field, std::int64_t value, std::int64_t min, std::int64_t max) {
        if (value < min || value > max) add(messages::valueOutOfRange(field, value, min, max));
    }

    void range(std::int64_t value, std::int64_t min, std::int64_t max, std::string_view message) {
        if (value < min || value > max) add(message);
    }

    void length(std::string_view field, const std::string& text, std::size_t limit) {
        std::size_t n = textLength(text);
        if (n > limit) add(messages::textTooLong(field, n, limit));
    }

private:
    std::vector<NetworkProblem>& out_;
    std::optional<std::size_t> group_, node_, variable_;
    std::string where_;
};

std::int64_t lastIndex(std::size_t size) { return static_cast<std::int64_t>(size) - 1; }

}  // namespace

std::vector<NetworkProblem> validateNetwork(const TMBusNetwork& network, bool smallDevice) {
    std::vector<NetworkProblem> problems;
    Collector c(problems);

    c.at(std::nullopt, std::nullopt, std::nullopt, "title");
    c.length("Title", network.Title, kTitleMaxLength);

    for (std::size_t gi = 0; gi < network.groups.size(); ++gi) {
        const TBaud& g = *network.groups[gi];
        const std::string gPlace = groupPlace(gi, g);
        c.at(gi, std::nullopt, std::nullopt, gPlace);
        c.range("Baudrate", g.Baudrate, 0, lastIndex(kBaudRateTexts.size()));
        c.range("Parity", g.Parity, 0, lastIndex(kParityTexts.size()));
        // A pair used twice is reported at its second use.
        for (std::size_t earlier = 0; earlier < gi; ++earlier) {
            const TBaud& e = *network.groups[earlier];
            if (e.Baudrate == g.Baudrate && e.Parity == g.Parity) {
                c.add(messages::kLineSettingInUse);
                break;
            }
        }

        for (std::size_t ni = 0; ni < g.nodes.size(); ++ni) {
            const TNodo& n = *g.nodes[ni];
            const std::string nPlace = gPlace + ", " + nodePlace(ni, n);
            c.at(gi, ni, std::nullopt, nPlace);

            bool duplicate = false;
            for (std::size_t earlier = 0; earlier < ni && !duplicate; ++earlier) {
                const TNodo& e = *g.nodes[earlier];
                duplicate = e.Type_ID == n.Type_ID &&
                            ((n.Type_ID == kAddressPrimary && e.ID == n.ID) ||
                             (n.Type_ID == kAddressSecondary && e.Secondary_address == n.Secondary_address));
            }
            if (n.Type_ID == kAddressPrimary) {
                c.range(n.ID, kPrimaryAddressMin, kPrimaryAddressMax, messages::kPrimaryAddressRange);
                if (duplicate) c.add(messages::kPrimaryAddressInUse);
            } else if (n.Type_ID == kAddressSecondary) {
                c.range(n.Secondary_address, 0, kSecondaryAddressMax,
                        messages::kSecondaryAddressRange);
                if (duplicate) c.add(messages::kSecondaryAddressInUse);
            } else {
                c.add(messages::addressKindInvalid(n.Type_ID));
            }
            c.range("Send_SND_NKE", n.Send_SND_NKE, 0, 1);
            c.range("Reset_App", n.Reset_App, 0, 1);
            c.range("Desc_or_Field", n.Desc_or_Field, 0, 1);
            c.range("Var_List_Type", n.Var_List_Type, 0, lastIndex(kVarListTypeTexts.size()));
            c.length("Descrizione", n.Descrizione, kDescrizioneMaxLength);
            c.length("F1_User", n.F1_User, kF1UserMaxLength);
            c.length("F2_Scale", n.F2_Scale, kF2ScaleMaxLength);
            c.length("F3_Floor", n.F3_Floor, kF3FloorMaxLength);
            c.length("F4_Flat", n.F4_Flat, kF4FlatMaxLength);

            // A by-position list exists on the small device only; there a
            // variable is described by its size, length and position alone.
            const bool byPosition = smallDevice && n.Var_List_Type == kVarListByPosition;
            for (std::size_t vi = 0; vi < n.variables.size(); ++vi) {
                const TVariabile& v = *n.variables[vi];
                c.at(gi, ni, vi, nPlace + ", " + variablePlace(vi, v));
                if (!byPosition) {
                    c.range("Type", v.Type, 0, lastIndex(kTypeOfDataTexts.size()));
                    c.range("Fun_Field", v.Fun_Field, 0, lastIndex(kFunctionFieldTexts.size()));
                }
                c.range("Dim", v.Dim, 0, lastIndex(kDataSizeTexts.size()));
                if (!byPosition) {
                    c.range("Unit", v.Unit, 0, lastIndex(kUnitTexts.size()));
                    c.range(v.Tariff, 0, kTariffMax, messages::kTariffRange);
                    c.range("VIFE", v.VIFE, 0, lastIndex(kVifeTexts.size()));
                }
                if (v.Dim == kDimVariableLength) c.range(v.Length, 0, kLengthMax, messages::kLengthRange);
                if (byPosition) c.range(v.Position, kPositionMin, kPositionMax, messages::kPositionRange);
            }
        }
    }
    return problems;
}

std::vector<NetworkProblem> networkWarnings(const TMBusNetwork& network) {
    std::vector<NetworkProblem> warnings;
    Collector c(warnings);
    for (std::size_t gi = 0; gi < network.groups.size(); ++gi) {
        const TBaud& g = *network.groups[gi];
        for (std::size_t ni = 0; ni < g.nodes.size(); ++ni) {
            const TNodo& n = *g.nodes[ni];
            const std::string nPlace = groupPlace(gi, g) + ", " + nodePlace(ni, n);
            c.at(gi, ni, std::nullopt, nPlace);
            // Reported at the later group, naming the first that has it.
            for (std::size_t earlier = 0; n.Type_ID == kAddressPrimary && earlier < gi; ++earlier) {
                const TBaud& e = *network.groups[earlier];
                if (isPrimaryAddressInUse(e, n.ID)) {
                    c.add(messages::warnPrimaryInOtherGroup(n.ID, groupPlace(earlier, e)));
                    break;
                }
            }
            if (n.Desc_or_Field == kLabelByDescription && n.Descrizione.empty()) c.add(messages::kWarnNoNodeDescription);
            if (n.variables.empty()) c.add(messages::kWarnNodeWithoutVariables);
            for (std::size_t vi = 0; vi < n.variables.size(); ++vi) {
                c.at(gi, ni, vi, nPlace + ", " + variablePlace(vi, *n.variables[vi]));
                if (n.variables[vi]->Desc.empty()) c.add(messages::kWarnNoVariableDescription);
            }
        }
    }
    return warnings;
}

std::optional<std::string> imageSpaceWarning(std::size_t size, std::size_t limit) {
    if (size > limit || (limit - size) * 10 >= limit) return std::nullopt;
    return messages::warnImageSpace(size, limit);
}

std::string formatProblem(const NetworkProblem& problem) { return problem.where + ": " + problem.message; }

}  // namespace kelvaro::core::mbus
