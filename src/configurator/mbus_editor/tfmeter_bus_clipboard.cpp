// Copy, paste and duplicate of a node with its variables.

#include "configurator/mbus_editor/tfmeter_bus.h"

#include <QUndoStack>

#include "configurator/mbus_editor/editor_prompts.h"
#include "configurator/mbus_editor/tfmeter_bus_names.h"
#include "core/mbus/checks.h"
#include "core/mbus/messages.h"
#include "core/mbus/editor_rules.h"
#include "core/util/int_parse.h"

namespace kelvaro::configurator {

void TFMeter_Bus::copyNode() {
    if (selection_.depth() != 2) {
        services_.messages.error(this, qText(txt::kSelectNodeFirst));
        return;
    }
    // A clone, so later edits to the node or its removal do not reach the copy. openFor does not
    // clear it, which lets a node be pasted into the next project opened in this window.
    copied_ = std::make_unique<mbus::TNodo>(selectedNode().clone());
}

// Gives the pasted node an address free in `group`: the next free primary
// address, or a secondary address the user types.
bool TFMeter_Bus::pasteAddress(mbus::TNodo& node, const mbus::TBaud& group) {
    if (node.Type_ID == mbus::kAddressPrimary) {
        const auto id = mbus::nextFreePrimaryAddress(group, node.ID);
        if (!id) {
            services_.messages.error(this, qText(txt::kNoFreePrimary));
            return false;
        }
        node.ID = *id;
        return true;
    }
    // Cancelling the prompt returns false without a message, while a refused address is explained
    // first. In both cases the caller gives up the paste.
    const auto typed = prompts_.askText(this, qText(txt::kAskPastedSecondary), QString::number(node.Secondary_address));
    if (!typed) return false;
    const std::string text = utf8Text(typed->trimmed());
    if (const auto refusal = mbus::checkNodeAddress(group, false, {}, text)) {
        services_.messages.error(this, qText(*refusal));
        return false;
    }
    node.Secondary_address = mbus::nodeAddressesOf({false, {}, text}, &node).secondary;
    return true;
}

void TFMeter_Bus::pasteNode() {
    if (!copied_) {
        services_.messages.error(this, qText(txt::kNothingCopied));
        return;
    }
    if (selection_.depth() == 0) {
        services_.messages.error(this, qText(txt::kSelectGroupFirst));
        return;
    }
    const auto& group = selectedGroup();
    Element element;
    // Cloned once more, because the element is moved into the command; the copied node stays
    // available for further pastes.
    element.node = std::make_unique<mbus::TNodo>(copied_->clone());
    // The address is settled before newEdit, so a cancelled or refused paste creates no command
    // and leaves nothing to undo.
    if (!pasteAddress(*element.node, group)) return;
    auto* edit = newEdit(txt::kEditPaste);
    // The index equals the number of nodes, which appends: in a group with 3 nodes the new one
    // gets index 3.
    const ItemPath at{selection_.group, static_cast<int>(group.nodes.size())};
    edit->insert(at, std::move(element));
    edit->selectAfter(at, selection_);
    push(edit);
}

void TFMeter_Bus::duplicateNode() {
    if (selection_.depth() != 2) {
        services_.messages.error(this, qText(txt::kSelectNodeFirst));
        return;
    }
    // Both references point into the network, so they must not be used once push has changed it.
    const auto& group = selectedGroup();
    const auto& node = selectedNode();
    std::vector<mbus::TNodo> copies;
    if (node.Type_ID == mbus::kAddressPrimary) {
        const auto count = prompts_.askCount(this, qText(txt::kAskCopies), 1, mbus::kPrimaryAddressMax);
        if (!count) return;
        const auto range = mbus::consecutiveAddresses(group, node.ID, *count);
        // All copies are made or none. `blocked` is the address that stops the range: above
        // kPrimaryAddressMax the range runs past the end, otherwise the address is taken.
        if (range.blocked) {
            const QString refusal = qText(txt::kDuplicateRange).arg(range.first).arg(range.last);
            const auto why = range.blocked > mbus::kPrimaryAddressMax ? mbus::messages::kPrimaryAddressRange
                                                                      : mbus::messages::kPrimaryAddressInUse;
            services_.messages.error(this, refusal + qText(why));
            return;
        }
        // Both ends are included: a range from 7 to 9 gives three copies.
        for (std::int32_t id = range.first; id <= range.last; ++id) {
            copies.push_back(node.clone());
            copies.back().ID = id;
        }
    } else {
        const auto lines = prompts_.askLines(this, qText(txt::kAskSecondaryList), prompts_.clipboardText());
        if (!lines) return;
        // Each address is checked against the group and the lines before it.
        mbus::TBaud seen;
        int lineNo = 0;
        for (const QString& line : lines->split(QLatin1Char('\n'))) {
            ++lineNo;
            const std::string text = utf8Text(line.trimmed());
            if (text.empty()) continue;
            auto refusal = mbus::checkNodeAddress(group, false, {}, text);
            if (!refusal) refusal = mbus::checkNodeAddress(seen, false, {}, text);
            if (refusal) {
                services_.messages.error(this, qText(txt::kDuplicateLine).arg(lineNo) + qText(*refusal));
                return;
            }
            copies.push_back(node.clone());
            copies.back().Secondary_address = mbus::nodeAddressesOf({false, {}, text}).secondary;
            // The group itself does not change until push, so addresses given earlier in this list
            // are only found through `seen`.
            seen.addNode(copies.back().clone());
        }
    }
    // A list of blank lines ends here, without an empty command on the undo stack.
    if (copies.empty()) return;
    auto* edit = newEdit(txt::kEditDuplicate);
    ItemPath at{selection_.group, static_cast<int>(group.nodes.size())};
    for (auto& copy : copies) {
        Element element;
        element.node = std::make_unique<mbus::TNodo>(std::move(copy));
        edit->insert(at, std::move(element));
        // With 3 nodes and 2 copies, the inserts go to 3 and 4 and the index ends at 5; the step
        // back below gives 4, the last copy. One command holds them all, so one Undo removes them
        // together.
        ++at.node;
    }
    --at.node;
    edit->selectAfter(at, selection_);
    push(edit);
}

}  // namespace kelvaro::configurator
