/*
 * Shows a rig widget's list channel as a pop-up whose entries can be added, removed and renamed in
 * place. The tag of an entry is also the position of a snapshot on the widget, so addRemoveEntry
 * changes the list and the snapshots together, inside one undo group when there is a document.
 * Whether the rename field is hidden is the only record of rename mode: startRenaming shows it,
 * setEntryName stores the text and hides it, and update sets the segments by it. Adding an entry
 * leads straight into renaming it.
 */
#include <Talvex/UI/QVChannelEnumWithListController.h>

#include <Talvex/UI/KWImageForResource.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Channels/QVChannelEnumWithList.h>
#include <Talvex/CompositorObject/QVRigSnapshot.h>
#include <Talvex/CompositorObject/QVRigWidget.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>

#include <paneline/YNBuildContext.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGTextField.h>

#include <ui/TextStyle.h>
#include <ui/Window.h>

#include <cmath>

namespace {

// Null when the widget, its scene or the document is absent; addRemoveEntry then edits without an
// undo group of its own.
QVDocument* enumListDocumentOfWidget(QVRigWidget* widget)
{
    QVScene* scene = widget ? widget->getScene() : nullptr;
    return scene ? scene->getDocument() : nullptr;
}

} // namespace

std::unique_ptr<QVViewController> QVChannelEnumWithListController::make(QVChannelBase* channel,
                                                                        YNBuildContext* context)
{
    // A null channel fails this cast too, so the code below can use the channel without another
    // test.
    if (!dynamic_cast<QVChannelEnumWithList*>(channel))
        return nullptr;
    // In a HUD, and for a list no rig widget owns (nothing to edit it
    // with), the plain pop-up.
    if ((context && context->isHUD()) || !dynamic_cast<QVRigWidget*>(channel->getObjectManipulator()))
        return std::make_unique<QVChanEnumController>(channel, context);
    return std::make_unique<QVChannelEnumWithListController>(channel, context);
}

QVChannelEnumWithListController::QVChannelEnumWithListController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanEnumController(channel, context)
{
    // Without a rig widget enumChannel returns null, which turns update and the edits into no-ops.
    _pRigWidget = dynamic_cast<QVRigWidget*>(channel ? channel->getObjectManipulator() : nullptr);
    ui::View* row = view();
    WGPopUpButton* popUp = this->popUp();
    if (!row || !popUp)
        return;
    const double W = row->frame().width(), H = row->frame().height();
    // The doubled height makes room for a second line, where the edit button goes.
    row->setFrame(ui::Rect(row->frame().minX(), row->frame().minY(), W, 2 * H));
    ui::View* holder = popUp->superview() ? popUp->superview() : row;
    const ui::Rect p = popUp->frame();
    const double rightOffset = 8;
    // With W 300 and the pop-up at 100, it gets 300 - 100 - 8 - 60 = 132. The segments then start
    // at 100 + 132 + 2 = 234 and, being 56 wide, end at 290, just inside the right margin at 292.
    // In a narrow row the pop-up keeps at least 40.
    const double popUpWidth = std::max(40.0, W - p.minX() - rightOffset - 60);
    popUp->setFrame(ui::Rect(p.minX(), p.minY(), popUpWidth, p.height()));

    _pEditButton = std::make_shared<WGButton>(ui::Rect(W - rightOffset - 75 + 6, p.minY() + 18, 75, 18));
    _pEditButton->setTitle(QVLocalizedString("Rig Widget List Edit").toUTF8());
    _pEditButton->setAction([this](WGButton&) { renameEntry(); });
    holder->addSubview(_pEditButton);

    _pSegmentedControl = std::make_shared<WGSegmentedControl>(2, ui::Rect(p.minX() + popUpWidth + 2, p.minY(), 56, 18));
    // Momentary: the clicked segment acts and nothing stays selected (a
    // kept selection would make the next click act as the first again).
    _pSegmentedControl->setTrackingMode(WGSegmentedControl::kSelectOne);
    _pSegmentedControl->setAction([this](WGSegmentedControl& control) {
        // The click is read before the selection is cleared and then passed on as a number: 0 adds
        // an entry, 1 removes one.
        const int clicked = control.clickedSegment();
        control.deselectSelectedSegment();
        addRemoveEntry(clicked);
    });
    for (int i = 0; i < 2; ++i) {
        _pSegmentedControl->segment(i).width = 25;
        _pSegmentedControl->setLabel("", i);
        _pSegmentedControl->segment(i).imageName = i == 0 ? "M_General_Add" : "M_General_Remove";
        _pSegmentedControl->segment(i).image = KWImageForResource(_pSegmentedControl->segment(i).imageName);
    }
    holder->addSubview(_pSegmentedControl);

    _pRenameTF = std::make_shared<WGTextField>(ui::Rect(p.minX(), p.minY(), popUpWidth, p.height() - 2));
    _pRenameTF->setAlignment(ui::TextAlignment::right);
    _pRenameTF->setAction([this](WGTextField&) { setEntryName(); });
    _pRenameTF->setHidden(true);
    holder->addSubview(_pRenameTF);
    // Comes after all controls exist, because layOutValue leaves early without the segments.
    // update follows so that the segments start in the state that fits the list.
    layOutValue();
    update();
}

QVChannelEnumWithListController::~QVChannelEnumWithListController() = default;

void QVChannelEnumWithListController::layOutValue()
{
    // The kit gives the pop-up the value column; the add and remove
    // segments keep their place at its right end, the rename field lies
    // over the pop-up and the edit button under the segments' end.
    QVChanEnumController::layOutValue();
    WGPopUpButton* p = popUp();
    if (!p || !_pSegmentedControl)
        return;
    const ui::Rect value = p->frame();
    const ui::Rect seg = _pSegmentedControl->frame();
    // Works from the frame the base has just set, so repeated layouts do not shrink the pop-up
    // further. A value column 200 wide with segments of 56 leaves 200 - 56 - 2 = 142 for the
    // pop-up, and the segments end exactly at the column's right edge.
    const double popUpWidth = std::max(40.0, value.width() - seg.width() - 2);
    p->setFrame(ui::Rect(value.minX(), value.minY(), popUpWidth, value.height()));
    _pSegmentedControl->setFrame(ui::Rect(value.minX() + popUpWidth + 2, value.minY(), seg.width(), seg.height()));
    if (_pRenameTF)
        _pRenameTF->setFrame(ui::Rect(value.minX(), value.minY(), popUpWidth, std::max(0.0, value.height() - 2)));
    // Only the x position changes: the button keeps its line and size, and its right edge meets
    // that of the value column.
    if (_pEditButton) {
        const ui::Rect e = _pEditButton->frame();
        _pEditButton->setFrame(ui::Rect(value.maxX() - e.width(), e.minY(), e.width(), e.height()));
    }
}

bool QVChannelEnumWithListController::isKindOfClass(const std::string& name) const
{
    return name == "QVChannelEnumWithListController" || QVChanEnumController::isKindOfClass(name);
}

// The gate for the editing code: a non-null result means that both the widget and the list are
// there.
QVChannelEnumWithList* QVChannelEnumWithListController::enumChannel() const
{
    return _pRigWidget ? dynamic_cast<QVChannelEnumWithList*>(pChan) : nullptr;
}

bool QVChannelEnumWithListController::isRenaming() const { return _pRenameTF && !_pRenameTF->isHidden(); }

// A mixed selection puts two extra items ahead of the entries, so item 3 of the pop-up is entry 1.
// The result is negative when nothing is selected or an extra item is, so callers must check the
// range before using it.
int QVChannelEnumWithListController::selectedEntry() const
{
    const int index = popUp() ? popUp()->indexOfSelectedItem() : -1;
    return showsMixedItems() ? index - 2 : index;
}

void QVChannelEnumWithListController::update()
{
    QVChannelEnumWithList* list = enumChannel();
    if (!list)
        return;
    QVChanEnumController::update();
    if (!_pSegmentedControl)
        return;
    const auto n = list->getNumberOfStrings();
    // Both segments are off during a rename. Otherwise adding is possible and removing needs at
    // least two entries; addRemoveEntry relies on this, since it refuses a segment that is off.
    const bool browsing = !isRenaming();
    // The only item of the list cannot be removed: its tag is the value.
    if (_pSegmentedControl->isEnabledForSegment(0) != browsing)
        _pSegmentedControl->setEnabled(browsing, 0);
    if (_pSegmentedControl->isEnabledForSegment(1) != (browsing && n > 1))
        _pSegmentedControl->setEnabled(browsing && n > 1, 1);
}

void QVChannelEnumWithListController::enable()
{
    QVChanEnumController::enable();
    if (_pSegmentedControl)
        for (int i = 0; i < 2; ++i)
            if (!_pSegmentedControl->isEnabledForSegment(i))
                _pSegmentedControl->setEnabled(true, i);
    if (_pEditButton && !_pEditButton->isEnabled())
        _pEditButton->setEnabled(true);
    // Last, because the loop above turns on both segments regardless of the list; update then
    // switches off those that the entry count or a running rename rules out.
    update();
}

void QVChannelEnumWithListController::disable()
{
    // No update follows here, since it would turn the segments on again whenever no rename is
    // running.
    QVChanEnumController::disable();
    if (_pSegmentedControl)
        for (int i = 0; i < 2; ++i)
            if (_pSegmentedControl->isEnabledForSegment(i))
                _pSegmentedControl->setEnabled(false, i);
    if (_pEditButton && _pEditButton->isEnabled())
        _pEditButton->setEnabled(false);
}

void QVChannelEnumWithListController::addRemoveEntry(int segment)
{
    QVChannelEnumWithList* list = enumChannel();
    if (!list || !_pSegmentedControl || segment < 0 || segment > 1 || !_pSegmentedControl->isEnabledForSegment(segment))
        return;
    QVDocument* document = enumListDocumentOfWidget(_pRigWidget);
    const int index = selectedEntry();
    const auto n = static_cast<int>(list->getNumberOfStrings());
    // The last early exit. From here on the code runs through to the end, so the undo group and
    // the change calls opened below are all closed again, even when no snapshot could be made.
    if (index < 0 || index >= n)
        return;
    // The step's own name: its undo group is opened before the edit's
    // capture (a nested group takes the name of the outer one).
    if (document)
        document->beginUndoGroup(QVLocalizedString(segment == 1 ? "Rig Widget Undo Remove Snapshot"
                                                                : "Rig Widget Undo Add Snapshot"));
    aboutToChangeController();
    aboutToChangeChannel();
    willSetChannelValue();
    bool renameAfter = false;
    if (segment == 1) {
        // Read before the removal, after which the same index would name the following entry. The
        // tag also tells the widget which snapshot to delete.
        const std::int32_t tag = list->getTag(static_cast<std::uint32_t>(index));
        _pRigWidget->deleteSnapshot(static_cast<double>(tag));
        list->removeString(index);
        // Picks the entry before the removed one, or the new first entry. With tags 10, 20 and 30,
        // removing index 1 selects 10, and removing index 0 selects 20. One entry has to remain,
        // which the disabled remove segment ensures.
        const std::int32_t next = list->getTag(static_cast<std::uint32_t>(index > 0 ? index - 1 : 0));
        list->setValue(kCMTimeZero, next);
        // The default is compared as a floating-point number, hence the tolerance. A default that
        // named the removed entry moves to the newly selected one, so it does not point at a
        // missing tag.
        if (std::fabs(list->getDefaultValue() - tag) < 1e-9)
            list->setDefaultValue(next);
    } else {
        QVRigSnapshot* snapshot = _pRigWidget->createSnapshotAtIndex(static_cast<std::uint32_t>(index + 1));
        if (snapshot) {
            // The snapshot's position becomes the new entry's integer tag. Rounding takes the
            // nearest whole number, so 2.9999999 gives 3 where a plain cast would give 2.
            const auto value = static_cast<std::int32_t>(std::lround(snapshot->getPosition()));
            list->insertString(QVLocalizedString("Rig Widget New Entry"), index + 1, value);
            list->setValue(kCMTimeZero, value);
            renameAfter = true;
        }
    }
    update();
    if (renameAfter) {
        // The new entry is index + 1, and two items further down when the mixed items are shown.
        // With index 1 that is item 2 or item 4, and selectedEntry turns both back into entry 2,
        // the one setEntryName will rename.
        if (popUp())
            popUp()->selectItemAtIndex(showsMixedItems() ? index + 3 : index + 1);
        startRenaming(QVLocalizedString("Rig Widget New Entry").toUTF8());
    }
    channelChanged(pChan, kCMTimeZero, 0);
    didSetChannelValue();
    didChangeChannel();
    if (document)
        document->endUndoGroup();
}

// The field is shown and filled before it takes the keyboard focus, which it can do only when the
// row is in a window. The segments go off because the rename finds its entry by the pop-up's
// selection, which adding or removing would move.
void QVChannelEnumWithListController::startRenaming(const std::string& text)
{
    if (!_pRenameTF)
        return;
    _pRenameTF->setEditable(true);
    _pRenameTF->setHidden(false);
    _pRenameTF->setStringValue(text);
    if (ui::Window* window = _pRenameTF->window())
        window->makeFirstResponder(_pRenameTF.get());
    if (_pSegmentedControl) {
        _pSegmentedControl->setEnabled(false, 0);
        _pSegmentedControl->setEnabled(false, 1);
    }
}

void QVChannelEnumWithListController::renameEntry()
{
    // A second click on the edit button during a rename does nothing, so the text typed so far is
    // not overwritten by the old title.
    if (isRenaming() || !popUp())
        return;
    startRenaming(popUp()->titleOfSelectedItem());
}

void QVChannelEnumWithListController::setEntryName()
{
    if (QVChannelEnumWithList* list = enumChannel()) {
        // The entry is found by the pop-up's selection as it stands when the rename ends. If that
        // is out of range, the list stays as it is and only the field is closed.
        const int index = selectedEntry();
        if (index >= 0 && index < static_cast<int>(list->getNumberOfStrings()) && _pRenameTF) {
            // Replacing keeps the item's place and tag.
            const std::int32_t tag = list->getTag(static_cast<std::uint32_t>(index));
            list->removeString(index);
            list->insertString(KWString::fromUTF8(_pRenameTF->stringValue()), index, tag);
        }
    }
    // Hidden before update, which takes a visible field as a running rename and would leave both
    // segments off.
    if (_pRenameTF)
        _pRenameTF->setHidden(true);
    update();
    if (_pRenameTF)
        _pRenameTF->setEditable(false);
}
