/*
 * Passes an outline's delete keys, delete commands and drops on to its data source, which is asked
 * by dynamic_cast at each use whether it has the matching interface, so a source without it leaves
 * that feature off. A drag runs through entering, updating, preparing and performing: the static
 * overloads look at the pasteboard alone, the others add the row under the pointer and the
 * source's answer. The drag methods and draw share _dropRow, which is -1 unless a drop on that row
 * would be taken.
 */
#include <Talvex/UI/TBOutlineView.h>

#include <Talvex/Library/QVFileManagerAdditions.h>
#include <Talvex/Library/TMCollection.h>
#include <Talvex/Library/TMDocument.h>
#include <Talvex/UI/TMScrollView.h>

#include <runtime/Pasteboard.h>

#include <ui/Color.h>
#include <ui/Event.h>
#include <ui/Painter.h>
#include <ui/Window.h>

TBOutlineViewDeleteWithWarning::~TBOutlineViewDeleteWithWarning() = default;
TBOutlineViewRippleDelete::~TBOutlineViewRippleDelete() = default;
TBOutlineViewDrops::~TBOutlineViewDrops() = default;

TBOutlineView::TBOutlineView(const ui::Rect& frame) : WGOutlineView(frame)
{
    // Each command pairs an action with a validator that goes by the command's name and ignores
    // the menu item. Both capture this, so they may run only while the view lives.
    addCommand(
        kDeleteCommand, [this](void* sender) { deleteSelection(sender); },
        [this](ui::MenuItem*) { return validateUserInterfaceItem(kDeleteCommand); });
    addCommand(
        kRippleDeleteCommand, [this](void* sender) { rippleDelete(sender); },
        [this](ui::MenuItem*) { return validateUserInterfaceItem(kRippleDeleteCommand); });
}

TBOutlineView::~TBOutlineView() = default;

TBOutlineViewDeleteWithWarning* TBOutlineView::warningSource() const
{
    // A cross-cast: the source's class need not be related to the outline's data source type. Null
    // comes back both without a source and for one that lacks the interface, so callers need a
    // single test.
    return dynamic_cast<TBOutlineViewDeleteWithWarning*>(dataSource());
}

TBOutlineViewRippleDelete* TBOutlineView::rippleSource() const
{
    return dynamic_cast<TBOutlineViewRippleDelete*>(dataSource());
}

TBOutlineViewDrops* TBOutlineView::dropSource() const { return dynamic_cast<TBOutlineViewDrops*>(dataSource()); }

// A view outside a window is not first responder, so the delete methods do nothing there.
bool TBOutlineView::isFirstResponder() const { return window() && window()->firstResponder() == this; }

void TBOutlineView::keyDown(const ui::Event& e)
{
    // rfind from position 0 can match only at the start, so the first character decides and text
    // after it is ignored. An event without characters goes on to the base class.
    if (e.characters.rfind(ui::utf8(ui::kDeleteCharacter), 0) == 0 ||
        e.characters.rfind(ui::utf8(ui::kDeleteFunctionKey), 0) == 0) {
        deleteSelection(this);
        return;
    }
    WGOutlineView::keyDown(e);
}

void TBOutlineView::deleteSelection(void*)
{
    // The delete keys get here without the command's validator, so source and selection are tested
    // again. Focus is tested here and not in validateUserInterfaceItem.
    if (TBOutlineViewDeleteWithWarning* source = warningSource();
        source && isFirstResponder() && numberOfSelectedRows() > 0)
        source->outlineViewDeleteWithWarning(*this);
}

void TBOutlineView::rippleDelete(void*)
{
    if (TBOutlineViewRippleDelete* source = rippleSource(); source && isFirstResponder() && numberOfSelectedRows() > 0)
        source->outlineViewDelete(*this);
}

bool TBOutlineView::validateUserInterfaceItem(const std::string& command) const
{
    if (command == kDeleteCommand)
        return warningSource() && numberOfSelectedRows() > 0;
    if (command == kRippleDeleteCommand)
        return rippleSource() && numberOfSelectedRows() > 0;
    return true;
}

WGDragOperation TBOutlineView::draggingEntered(const rt::Pasteboard& pasteboard)
{
    // The archived types are looked at before file names and win when both are present. One system
    // document settles the whole drag as a copy, whatever stands beside it.
    const std::optional<std::string> documents = pasteboard.dataForType(TMDocument::kPasteType);
    if (documents || pasteboard.dataForType(TMCollection::kPasteType)) {
        if (documents)
            for (const auto& document : TMDocument::unarchiveAll(*documents))
                if (document->isSystemDoc())
                    return kWGDragOperationCopy;
        return kWGDragOperationMove;
    }
    return pasteboard.dataForType(rt::Pasteboard::kTypeFileNames) ? kWGDragOperationCopy : kWGDragOperationNone;
}

bool TBOutlineView::prepareForDragOperation(const rt::Pasteboard& pasteboard)
{
    // File paths come first: once there is one, the extensions alone decide, and archives on the
    // same pasteboard are not looked at. One match among several files is enough.
    const std::vector<std::string> files = TMScrollView::filePaths(pasteboard);
    if (!files.empty()) {
        for (const std::string& file : files) {
            const std::string extension = QVFileManagerAdditions::pathExtension(file);
            if (extension == "plxn" || extension == "plxe" || extension == "plxt")
                return true;
        }
        return false;
    }
    // An archive that yields no documents does not end the check, as a collection may still be
    // present.
    if (const auto documents = pasteboard.dataForType(TMDocument::kPasteType))
        if (!TMDocument::unarchiveAll(*documents).empty())
            return true;
    if (const auto collection = pasteboard.dataForType(TMCollection::kPasteType))
        return TMCollection::unarchive(*collection) != nullptr;
    return false;
}

// --- Drops ----------------------------------------------------------------------------------

std::vector<std::string> TBOutlineView::registeredDraggedTypes() const
{
    return {rt::Pasteboard::kTypeFileNames, TMCollection::kPasteType, TMDocument::kPasteType};
}

long TBOutlineView::dropRow(const ui::DraggingInfo& info) const
{
    return rowAtPoint(convertFromWindow(info.locationInWindow));
}

ui::DragOperation TBOutlineView::draggingEntered(const ui::DraggingInfo& info)
{
    // Only "none" matters from the pasteboard check; the operation returned comes from the source.
    // A refused pasteboard leaves hover and ring untouched.
    if (!info.pasteboard || draggingEntered(*info.pasteboard) == kWGDragOperationNone)
        return ui::kDragOperationNone;
    return draggingUpdated(info);
}

ui::DragOperation TBOutlineView::draggingUpdated(const ui::DraggingInfo& info)
{
    const long row = dropRow(info);
    // A closed header the drag rests on opens.
    dragHoverRow(row);
    TBOutlineViewDrops* source = dropSource();
    // The hover above is reported whatever the answer here, so a row that takes no drop can still
    // open. The source is never asked about a negative row.
    const ui::DragOperation operation = info.pasteboard && source && row >= 0
                                            ? source->outlineViewValidateDrop(*this, *info.pasteboard, row)
                                            : ui::kDragOperationNone;
    setDropRow(operation != ui::kDragOperationNone ? row : -1);
    return operation;
}

void TBOutlineView::draggingExited(const ui::DraggingInfo&)
{
    setDropRow(-1);
    dragHoverEnded(false);
}

void TBOutlineView::setDropRow(long row)
{
    // Updates keep coming while the pointer stays on one row; this spares a redraw for each.
    if (row == _dropRow)
        return;
    _dropRow = row;
    setNeedsDisplay();
}

void TBOutlineView::draw(ui::Painter& painter, const ui::Rect& dirty)
{
    // The base draws first so that the ring lies on top of the rows.
    WGOutlineView::draw(painter, dirty);
    // The row count may have changed since _dropRow was stored, so it is checked before its
    // rectangle is asked for.
    if (_dropRow < 0 || _dropRow >= numberOfRows())
        return;
    // The row a drop would go to, ringed.
    painter.setStrokeColor(ui::Color::rgb(0.4, 0.6, 1, 1));
    // Half of the stroke falls on each side of its path, so the inset of 1 keeps a ring of width 2
    // inside the row: a row 20 high gets a path 18 high.
    painter.setLineWidth(2);
    painter.strokeRect(rectOfRow(_dropRow).insetBy(1, 1));
    painter.setLineWidth(1);
}

bool TBOutlineView::prepareForDragOperation(const ui::DraggingInfo& info)
{
    return info.pasteboard && prepareForDragOperation(*info.pasteboard);
}

bool TBOutlineView::performDragOperation(const ui::DraggingInfo& info)
{
    const long row = dropRow(info);
    TBOutlineViewDrops* source = dropSource();
    // The row is worked out afresh from this event, so the source validates again, and it accepts
    // only if that gives something other than none.
    const bool done = info.pasteboard && source && row >= 0 &&
                      source->outlineViewValidateDrop(*this, *info.pasteboard, row) != kWGDragOperationNone &&
                      source->outlineViewAcceptDrop(*this, *info.pasteboard, row);
    // Ring and hover end whether or not the drop was taken; the hover is told which.
    setDropRow(-1);
    dragHoverEnded(done);
    return done;
}
