/*
 * Passes a table's delete keys and delete commands on to its data source, which is asked by
 * dynamic_cast at each use whether it has the matching interface. Keys and commands meet in
 * deleteSelection, while rippleDelete is reached by command; both act only while the table is
 * first responder with a row selected.
 */
#include <Talvex/UI/TBTableView.h>

#include <ui/Event.h>
#include <ui/Window.h>

TBTableViewDeleteWithWarning::~TBTableViewDeleteWithWarning() = default;
TBTableViewRippleDelete::~TBTableViewRippleDelete() = default;

TBTableView::TBTableView(const ui::Rect& frame) : WGTableView(frame)
{
    addCommand(
        kDeleteCommand, [this](void* sender) { deleteSelection(sender); },
        [this](ui::MenuItem*) { return validateUserInterfaceItem(kDeleteCommand); });
    addCommand(
        kRippleDeleteCommand, [this](void* sender) { rippleDelete(sender); },
        [this](ui::MenuItem*) { return validateUserInterfaceItem(kRippleDeleteCommand); });
}

TBTableView::~TBTableView() = default;

TBTableViewDeleteWithWarning* TBTableView::warningSource() const
{
    // Null both without a data source and for one that lacks the interface.
    return dynamic_cast<TBTableViewDeleteWithWarning*>(dataSource());
}

TBTableViewRippleDelete* TBTableView::rippleSource() const { return dynamic_cast<TBTableViewRippleDelete*>(dataSource()); }

bool TBTableView::isFirstResponder() const { return window() && window()->firstResponder() == this; }

void TBTableView::keyDown(const ui::Event& e)
{
    // The first character decides.
    if (e.characters.rfind(ui::utf8(ui::kDeleteCharacter), 0) == 0 ||
        e.characters.rfind(ui::utf8(ui::kDeleteFunctionKey), 0) == 0) {
        // The key is used up here even when deleteSelection finds nothing to do.
        deleteSelection(this);
        return;
    }
    WGTableView::keyDown(e);
}

void TBTableView::deleteSelection(void*)
{
    // The delete keys skip the validator, so source and selection are tested again here, and focus
    // in addition.
    if (TBTableViewDeleteWithWarning* source = warningSource();
        source && isFirstResponder() && numberOfSelectedRows() > 0)
        source->tableViewDeleteWithWarning(*this);
}

void TBTableView::rippleDelete(void*)
{
    if (TBTableViewRippleDelete* source = rippleSource(); source && isFirstResponder() && numberOfSelectedRows() > 0)
        source->tableViewDelete(*this);
}

bool TBTableView::validateUserInterfaceItem(const std::string& command) const
{
    if (command == kDeleteCommand)
        return warningSource() && numberOfSelectedRows() > 0;
    if (command == kRippleDeleteCommand)
        return rippleSource() && numberOfSelectedRows() > 0;
    // Commands not known here are left enabled.
    return true;
}
