/*
 * Turns the XML of a network into the model tree and back. Each read entry point ends in
 * readNetworkDocument, which walks down through readGroup, readNode and readVariable; the depth of
 * an element, not its tag, decides which of them reads it. They share one error slot: the first
 * failure fills it, the rest is skipped, and the tree built so far is returned beside it. Writing
 * goes the other way, from serializeNetwork, which builds a whole document in memory, to an atomic
 * file replacement.
 */
#include "core/mbus/network_file.h"

#include <pugixml.hpp>

#include <sstream>

#include "core/mbus/messages.h"
#include "core/util/atomic_file.h"
#include "core/util/int_parse.h"
#include "core/util/path_text.h"
#include "core/util/xml_loader.h"
#include "core/workspace/project_files.h"

namespace kelvaro::core::mbus {

namespace fs = std::filesystem;

namespace {

// Element children only: text between elements carries nothing.
template <typename F>
void forEachElement(const pugi::xml_node& parent, F&& f) {
    // Tags are not compared, so an element of another name at this level is read like its
    // siblings. The loop has no way to stop early; callers that must stop keep an `ok` flag and
    // return at once from the callback.
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element) f(child);
    }
}

// Reads the attributes of one element in a fixed order; the first failure
// of a required value is kept and every later read is skipped.
class AttributeReader {
public:
    // Holds a reference to the document, so a reader must not outlive it.
    AttributeReader(const util::XmlDocument& xml, const pugi::xml_node& element, std::string where)
        : xml_(xml), element_(element), source_(xml.name()), where_(std::move(where)) {}

    bool failed() const { return error_.has_value(); }
    // Call only after failed() is true, as the optional is dereferenced unchecked. The optional
    // stays engaged after the move, so failed() remains true.
    Error takeError() { return std::move(*error_); }

    std::int32_t requiredInt(const char* name) {
        // Returning before the lookup keeps the first error from being overwritten; the 0 is a
        // filler that callers drop once they see failed().
        if (failed()) return 0;
        pugi::xml_attribute attr = element_.attribute(name);
        if (!attr) {
            fault(messages::attributeMissing(source_, where_, name));
            return 0;
        }
        auto value = util::parseInt(attr.value());
        if (!value) {
            fault(messages::attributeNotANumber(source_, where_, name, attr.value()));
            return 0;
        }
        return *value;
    }

    // Only absence is a failure: an attribute that is present but empty is accepted as empty text.
    std::string requiredText(const char* name) {
        if (failed()) return {};
        pugi::xml_attribute attr = element_.attribute(name);
        if (!attr) {
            fault(messages::attributeMissing(source_, where_, name));
            return {};
        }
        return attr.value();
    }

    // Records no error: text that parseInt rejects silently becomes the fallback. pugixml answers
    // a missing name with a null attribute whose value is an empty string, so value() needs no
    // check first.
    std::int32_t optionalInt(const char* name, std::int32_t fallback = 0) const {
        return util::parseInt(element_.attribute(name).value()).value_or(fallback);
    }

    // Separate from optionalInt because storage numbers and secondary addresses are unsigned:
    // 4294967295 fits here but not in an int32.
    std::uint32_t optionalUInt32(const char* name) const {
        return util::parseUInt32(element_.attribute(name).value()).value_or(0);
    }

    std::string optionalText(const char* name) const { return element_.attribute(name).value(); }

private:
    void fault(std::string message) {
        error_ = Error{std::move(message), ErrorKind::InvalidValue, xml_.whereOf(element_, where_)};
    }

    const util::XmlDocument& xml_;
    pugi::xml_node element_;
    std::string_view source_;
    std::string where_;
    std::optional<Error> error_;
};

// Numbers count from 1, which leaves 0 free to mean "no such level": placeOf(1, 2) gives "group 1,
// node 2".
std::string placeOf(std::size_t group, std::size_t node = 0, std::size_t variable = 0) {
    std::string where = "group " + std::to_string(group);
    if (node) where += ", node " + std::to_string(node);
    if (variable) where += ", variable " + std::to_string(variable);
    return where;
}

// Reads one variable element; false (with the error) when a required value fails.
bool readVariable(const util::XmlDocument& xml, const pugi::xml_node& element, std::string where, TNodo& node,
                  std::optional<Error>& error) {
    AttributeReader in(xml, element, std::move(where));
    TVariabile v;
    // Only the exact text "1" enables a variable. A missing attribute or "true" reads as disabled
    // without an error, and is then written back as "0".
    v.Enable = std::string_view(element.attribute("Enable").value()) == "1";
    v.Desc = in.requiredText("Desc");
    v.Type = in.requiredInt("Type");
    v.Fun_Field = in.requiredInt("Fun_Field");
    v.Dim = in.requiredInt("Dim");
    // One check covers the reads above, since a failed reader ignores later ones. With Desc
    // missing and Type malformed, the error names Desc.
    if (in.failed()) {
        error = in.takeError();
        return false;
    }
    v.Unit = in.optionalInt("Unit");
    v.StoNumber = in.optionalUInt32("StoNumber");
    v.Tariff = in.optionalInt("Tariff");
    v.VIFE = in.optionalInt("VIFE");
    v.VIF_ASCII = in.optionalText("VIF_ASCII");
    v.Length = in.optionalInt("Length");
    v.Position = in.optionalInt("Position");
    // Reached only when the required values were good, so a failing variable is never added half
    // filled.
    node.addVariable(std::move(v));
    return true;
}

bool readNode(const util::XmlDocument& xml, const pugi::xml_node& element, std::size_t groupNo, std::size_t nodeNo,
              TBaud& group, std::optional<Error>& error) {
    AttributeReader in(xml, element, placeOf(groupNo, nodeNo));
    TNodo n;
    n.Descrizione = in.requiredText("Descrizione");
    // Required for either address kind, so a node addressed by its secondary address must carry an
    // ID too.
    n.ID = in.requiredInt("ID");
    if (in.failed()) {
        error = in.takeError();
        return false;
    }
    n.Secondary_address = in.optionalUInt32("Secondary_address");
    // Falls back to 1 rather than the usual 0, because 0 is neither of the two address kinds.
    n.Type_ID = in.optionalInt("Type_ID", kAddressPrimary);
    n.Send_SND_NKE = in.optionalInt("Send_SND_NKE");
    n.Reset_App = in.optionalInt("Reset_App");
    n.Desc_or_Field = in.optionalInt("Desc_or_Field");
    n.F1_User = in.optionalText("F1_User");
    n.F2_Scale = in.optionalText("F2_Scale");
    n.F3_Floor = in.optionalText("F3_Floor");
    n.F4_Flat = in.optionalText("F4_Flat");
    n.Var_List_Type = in.optionalInt("Var_List_Type");

    // The node joins its group before its variables are read, so that a
    // failing variable leaves the node with the variables read before it.
    TNodo& node = group.addNode(std::move(n));
    bool ok = true;
    std::size_t variableNo = 0;
    forEachElement(element, [&](const pugi::xml_node& child) {
        // Elements after a failure are neither counted nor read, so the error keeps the place of
        // the first bad one.
        if (!ok) return;
        ++variableNo;
        ok = readVariable(xml, child, placeOf(groupNo, nodeNo, variableNo), node, error);
    });
    return ok;
}

bool readGroup(const util::XmlDocument& xml, const pugi::xml_node& element, std::size_t groupNo,
               TMBusNetwork& network, std::optional<Error>& error) {
    AttributeReader in(xml, element, placeOf(groupNo));
    std::int32_t baudrate = in.requiredInt("Baudrate");
    std::int32_t parity = in.requiredInt("Parity");
    if (in.failed()) {
        error = in.takeError();
        return false;
    }
    // Added before its nodes are read, so a failing node leaves the group with the nodes before
    // it. The list holds pointers, so the reference does not depend on where the list keeps its
    // storage.
    TBaud& group = network.addGroup(baudrate, parity);
    bool ok = true;
    std::size_t nodeNo = 0;
    forEachElement(element, [&](const pugi::xml_node& child) {
        if (!ok) return;
        ++nodeNo;
        ok = readNode(xml, child, groupNo, nodeNo, group, error);
    });
    return ok;
}

void appendAttribute(pugi::xml_node& element, const char* name, const std::string& value) {
    element.append_attribute(name).set_value(value.c_str());
}

// Takes 64 bits so that signed and unsigned 32-bit fields both widen without loss; an address of
// 99999999 or a storage number of 4294967295 keeps its decimal value.
void appendAttribute(pugi::xml_node& element, const char* name, std::int64_t value) {
    appendAttribute(element, name, std::to_string(value));
}

}  // namespace

NetworkRead readNetworkDocument(const util::XmlDocument& xml) {
    NetworkRead result;
    // The root is the first element of the document; a declaration or a
    // comment before it is passed over.
    pugi::xml_node root = xml.root();
    // The root's tag is not checked, and a missing Title gives an empty title, not an error.
    result.value.Title = root.attribute("Title").value();
    bool ok = true;
    std::size_t groupNo = 0;
    forEachElement(root, [&](const pugi::xml_node& child) {
        if (!ok) return;
        ++groupNo;
        // Passing the parts of `result` down by reference is what keeps the partial network when a
        // deeper level fails.
        ok = readGroup(xml, child, groupNo, result.value, result.error);
    });
    return result;
}

NetworkRead parseNetwork(std::string_view xml, std::string_view sourceName) {
    auto doc = util::loadXmlText(xml, sourceName);
    if (!doc) return NetworkRead{{}, std::move(doc.error())};
    return readNetworkDocument(*doc);
}

NetworkRead readNetworkFile(const fs::path& file) {
    // Only a file that is not there gives the empty network; a file that is
    // there but cannot be read is an error like any other read failure.
    auto doc = util::loadXml(file, util::utf8FromPath(file));
    if (!doc && doc.error().kind == ErrorKind::NotFound) return {};
    if (!doc) return NetworkRead{{}, std::move(doc.error())};
    return readNetworkDocument(*doc);
}

NetworkRead readNetwork(const fs::path& projectDir) {
    return readNetworkFile(workspace::projectFile(projectDir, workspace::kMBusXml));
}

std::string serializeNetwork(const TMBusNetwork& network) {
    pugi::xml_document doc;
    // Attributes are saved in the order they are appended here and below, so moving a call changes
    // the bytes of the file. A new field needs a line here and a matching read above, or it is
    // lost on the next save.
    pugi::xml_node root = doc.append_child("M-Bus_Network");
    appendAttribute(root, "Title", network.Title);
    for (const auto& g : network.groups) {
        pugi::xml_node group = root.append_child("Group");
        appendAttribute(group, "Baudrate", g->Baudrate);
        appendAttribute(group, "Parity", g->Parity);
        for (const auto& n : g->nodes) {
            pugi::xml_node node = group.append_child("Nodo");
            appendAttribute(node, "ID", n->ID);
            appendAttribute(node, "Secondary_address", n->Secondary_address);
            appendAttribute(node, "Type_ID", n->Type_ID);
            appendAttribute(node, "Descrizione", n->Descrizione);
            appendAttribute(node, "Send_SND_NKE", n->Send_SND_NKE);
            appendAttribute(node, "Reset_App", n->Reset_App);
            appendAttribute(node, "Desc_or_Field", n->Desc_or_Field);
            appendAttribute(node, "F1_User", n->F1_User);
            appendAttribute(node, "F2_Scale", n->F2_Scale);
            appendAttribute(node, "F3_Floor", n->F3_Floor);
            appendAttribute(node, "F4_Flat", n->F4_Flat);
            appendAttribute(node, "Var_List_Type", n->Var_List_Type);
            for (const auto& v : n->variables) {
                pugi::xml_node variable = node.append_child("Variabile");
                // Must stay "1" for enabled, the one text readVariable accepts.
                appendAttribute(variable, "Enable", std::string(v->Enable ? "1" : "0"));
                appendAttribute(variable, "Desc", v->Desc);
                appendAttribute(variable, "Type", v->Type);
                appendAttribute(variable, "Fun_Field", v->Fun_Field);
                appendAttribute(variable, "Dim", v->Dim);
                appendAttribute(variable, "Unit", v->Unit);
                appendAttribute(variable, "StoNumber", v->StoNumber);
                appendAttribute(variable, "Tariff", v->Tariff);
                appendAttribute(variable, "VIFE", v->VIFE);
                appendAttribute(variable, "VIF_ASCII", v->VIF_ASCII);
                appendAttribute(variable, "Length", v->Length);
                appendAttribute(variable, "Position", v->Position);
            }
        }
    }
    std::ostringstream out;
    // With format_raw the indent argument has no effect. pugixml escapes characters such as & and
    // < in attribute values while saving, so the texts are handed over as they are.
    doc.save(out, "", pugi::format_raw | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

Result<void> writeNetworkFile(const TMBusNetwork& network, const fs::path& file) {
    // The text is complete before writeFileAtomic is entered.
    return util::writeFileAtomic(file, serializeNetwork(network));
}

Result<void> writeNetwork(const TMBusNetwork& network, const fs::path& projectDir) {
    return writeNetworkFile(network, workspace::projectFile(projectDir, workspace::kMBusXml));
}

}  // namespace kelvaro::core::mbus
