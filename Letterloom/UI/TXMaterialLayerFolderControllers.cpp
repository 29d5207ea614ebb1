/*
 * Builds the rows for the layers of a layered material: a heading with a pop-up of layer types, a
 * folder of parameter rows and the material's root folder, and registers them by class name. The
 * layer folder replaces the base's rows with its own, transform last, and notes the IDs of
 * channels hidden for the moment, whose rows createNewlyVisibleControllers adds later. A choice in
 * the pop-up goes through setSubtype to the selected layers and then updates the enclosing editor.
 * Further selected layers are paired with existing rows by position, so building and pairing must
 * keep the same order and row test.
 */
#include <Letterloom/UI/TXMaterialLayerFolderControllers.h>

#include <Letterloom/UI/TXMaterialAssignmentController.h>
#include <Letterloom/UI/TXMaterialAssignmentFolderController.h>
#include <Letterloom/UI/TXMaterialController.h>
#include <Letterloom/UI/TXMaterialControllerDelegate.h>
#include <Letterloom/UI/TXMaterialFunctions.h>

#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVChannelMaterialMapTransform.h>
#include <Talvex/CompositorObject/QVLayeredMaterial.h>
#include <Talvex/CompositorObject/QVMaterialCompoundLayer.h>
#include <Talvex/CompositorObject/QVMaterialLayerBase.h>

#include <paneline/QVControllerClasses.h>

#include <typeinfo>
#include <paneline/QVKitViews.h>
#include <paneline/QVLabeledParamController.h>
#include <paneline/QVViewControllerGroup.h>
#include <paneline/QVViewCtlrRoot.h>
#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVChannelFlags.h>
#include <paramlink/QVChannelFolder.h>

#include <ui/Menu.h>
#include <ui/View.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::uint64_t kTxlfSelected = 0x1;
constexpr std::uint64_t kTxlfHidden = 0x2;
constexpr std::uint64_t kTxlfHUD = 0x10;
constexpr std::uint64_t kTxlfOutOfInspector = 0x400;
constexpr std::uint64_t kTxlfHiddenForNow = 0x400000;
/// The pop-up's size and its gap to the row's right end (points).
constexpr double kTxlfPopUpWidth = 300;
constexpr double kTxlfPopUpHeight = 22;
constexpr double kTxlfPopUpRightGap = 24;
/// The advance of one character of the small system font, for the width of
/// the label the pop-up first follows.
constexpr double kTxlfCharAdvance = 6.5;

double txlfTextWidth(const std::string& utf8)
{
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx, so counting the other bytes counts code
    // points. "Été" in composed letters is five bytes but three characters, giving 19.5 and so a
    // width of 20.
    for (unsigned char c : utf8)
        characters += (c & 0xC0u) != 0x80u;
    return std::ceil(static_cast<double>(characters) * kTxlfCharAdvance);
}

QVChannelEnum* txlfTypeChannelOf(QVChannelBase* channel)
{
    // Null or a channel that is not a compound layer gives null, which the callers take to mean
    // that there is no type to show or compare.
    auto* layer = dynamic_cast<QVMaterialCompoundLayer*>(channel);
    return layer ? layer->getLayerTypeChannel() : nullptr;
}

/// The text layout of the style whose material holds the layer, or null.
TXTextLayout* txlfTextLayoutOf(QVChannelBase* layer)
{
    // Goes from the channel to its material, to the material's owner, to that style's text; a
    // break anywhere along the way gives null.
    auto* material = layer ? dynamic_cast<QVLayeredMaterial*>(layer->getObjectManipulator()) : nullptr;
    auto* style = material ? dynamic_cast<TXTextStyle*>(material->getOwner()) : nullptr;
    return style ? style->getTextLayer() : nullptr;
}

/// The descendant of the folder with the identifier (depth first), or null.
/// Whether a layer's channel gets a row (now or once it is shown): in a HUD
/// only channels marked for it; in the inspector the shown ones and those
/// hidden for the moment.
bool txlfGetsARow(const QVChannelBase* channel, bool hud)
{
    // Hidden for the moment outweighs the other two flags in the inspector but not in a HUD: a
    // channel flagged 0x400002 counts as having a row in the inspector and none in a HUD.
    return hud ? !channel->testFlag(kTxlfHidden) && channel->testFlag(kTxlfHUD)
               : (!channel->testFlag(kTxlfHidden) && !channel->testFlag(kTxlfOutOfInspector)) ||
                     channel->testFlag(kTxlfHiddenForNow);
}

QVChannelBase* txlfDescendantWithID(QVChannelBase* folder, std::uint32_t id)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f)
        return nullptr;
    // The folder itself is not tested, and a child is compared before anything below it, so the
    // first match in that order wins if an ID occurs twice.
    for (QVChannelBase* child : f->getChildren()) {
        if (!child)
            continue;
        if (child->getID() == id)
            return child;
        if (QVChannelBase* below = txlfDescendantWithID(child, id))
            return below;
    }
    return nullptr;
}

template <class T>
T* txlfNearestAncestor(const QVViewController* controller)
{
    // The search starts at the parent, so a controller that is itself a T does not find itself.
    for (QVViewController* c = controller ? controller->parentController() : nullptr; c; c = c->parentController())
        if (auto* found = dynamic_cast<T*>(c))
            return found;
    return nullptr;
}

/// Moves the group's last row to `index` by taking out the rows from there
/// on and putting them back after it; then the shown rows are stacked again.
void txlfMoveLastRowTo(QVViewControllerGroup& group, std::size_t index)
{
    const std::size_t count = group.controllers().size();
    // An index at or past the last row means the row is already in place.
    if (count == 0 || index + 1 >= count)
        return;
    // The pointers are gathered before any row moves, because each removal shifts the indices.
    // With rows A, B, C, X and index 1, B and C are taken out and appended in turn, which leaves
    // A, X, B, C.
    std::vector<QVViewController*> after;
    for (std::size_t i = index; i + 1 < count; ++i)
        after.push_back(group.controllers()[i].get());
    for (QVViewController* row : after) {
        // Read before the row is taken out, since it decides how the row goes back: a hidden one
        // is added as not shown, and its view is then attached to the group's view here.
        const bool hidden = row->view() && row->view()->isHidden();
        std::unique_ptr<QVViewController> taken = group.removeController(row);
        group.addController(std::move(taken), !hidden);
        if (hidden && group.view())
            group.view()->addSubview(group.controllers().back()->sharedView());
    }
    group.restack();
}

} // namespace

// --- The heading ---------------------------------------------------------------------------------

TXMaterialLayerFolderLabelController::TXMaterialLayerFolderLabelController(QVChannelBase* channel,
                                                                           YNBuildContext* context,
                                                                           bool hasDisclosureButton,
                                                                           bool hideEnableButton)
    : QVFolderLabelController(channel, context, hasDisclosureButton, hideEnableButton)
{
    QVChannelEnum* types = txlfTypeChannelOf(channel);
    // Without a type channel or any type names the heading stays a plain label and _typeButton
    // stays null, which the methods below test for.
    if (!types || types->getNumberOfStrings() == 0 || !view())
        return;
    const double labelX = labelText() ? labelText()->frame().minX() : 0.0;
    const double w = txlfTextWidth(labelTextForChannel(channel).toUTF8());
    // A first place only, just after the label's text; once a title is selected,
    // sizePopupButtonToSelectedItemWidth moves the button to the row's right end.
    _typeButton = std::make_shared<WGPopUpButton>(ui::Rect(labelX + w, 1, kTxlfPopUpWidth, kTxlfPopUpHeight));
    SetUIOfBrickHeaderPopUp(*_typeButton, context);
    _typeButton->setMenu(std::make_shared<ui::Menu>());
    _typeButton->setAction([this](WGPopUpButton&) { setSubtype(); });
    _typeButton->setAccessibilityDescription(
        YNBuildContext::localizedString(KWString("Pop Up Accessibility Format")).toUTF8());
    // The items go in before updateLayerTypeMenu, which selects one of them and fits the button to
    // its title.
    populateLayerTypes();
    view()->addSubview(_typeButton);
    updateLayerTypeMenu();
}

TXMaterialLayerFolderLabelController::~TXMaterialLayerFolderLabelController()
{
    // The button is shared with the view and its action captures this heading, so the action is
    // cleared in case the button lives on.
    if (_typeButton)
        _typeButton->setAction(nullptr);
}

bool TXMaterialLayerFolderLabelController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialLayerFolderLabelController" || QVFolderLabelController::isKindOfClass(name);
}

QVChannelEnum* TXMaterialLayerFolderLabelController::layerTypeChan() const { return txlfTypeChannelOf(pChan); }

bool TXMaterialLayerFolderLabelController::areAllLayerTypeChannelsEqual() const
{
    // With no other layer selected there is nothing to differ from. Otherwise a layer without a
    // type channel, this one or another, counts as unequal.
    if (pChanList.empty())
        return true;
    QVChannelEnum* own = layerTypeChan();
    if (!own)
        return false;
    const double value = own->getValueAsDouble(kCMTimeZero);
    for (QVChannelBase* other : pChanList) {
        QVChannelEnum* types = txlfTypeChannelOf(other);
        if (!types || types->getValueAsDouble(kCMTimeZero) != value)
            return false;
    }
    return true;
}

void TXMaterialLayerFolderLabelController::populateLayerTypes()
{
    if (!_typeButton)
        return;
    _typeButton->removeAllItems();
    // An unequal selection puts two entries in front, the mixed title and a separator, so type 3
    // of the list stands at menu index 5. setSubtype takes the two off again and must change
    // together with this.
    if (!_areAllChansEqual) {
        _typeButton->addMenuItem(std::make_shared<ui::MenuItem>(
            YNBuildContext::localizedString(KWString("Enum Unequal Multiselection")).toUTF8(), ""));
        _typeButton->addMenuItem(ui::MenuItem::separator());
    }
    QVChannelEnum* types = layerTypeChan();
    if (!types)
        return;
    const std::vector<KWString> strings = types->getStringList();
    for (std::uint32_t i = 0; i < strings.size(); ++i) {
        const std::string title = strings[i].toUTF8();
        // A "-" in the list becomes a separator but still takes up a menu position, so list and
        // menu indices stay in step for getTag and for setSubtype.
        if (title == "-") {
            _typeButton->addMenuItem(ui::MenuItem::separator());
            continue;
        }
        auto item = std::make_shared<ui::MenuItem>(title, "");
        // The tag lets updateLayerTypeMenu find an item by its value when values and positions
        // differ.
        if (types->hasTags())
            item->setTag(types->getTag(i));
        _typeButton->addMenuItem(item);
    }
    // The items are new, so what enableItemForValue recorded is applied to them again after each
    // refill.
    for (int i = 0; i < _typeButton->numberOfItems(); ++i)
        if (ui::MenuItem* item = _typeButton->itemAtIndex(i))
            item->setEnabled(validateMenuItem(i));
}

void TXMaterialLayerFolderLabelController::updateLayerTypePopUpMenu(bool allEqual)
{
    bool changed = false;
    // Slot 0 belongs to this row's own channel and slot i to pChanList[i - 1], so two further
    // layers make three slots. A selection of another size forces a refill by itself.
    const std::size_t wanted = 1 + pChanList.size();
    if (_pStringsTableChangeCounts.size() != wanted) {
        _pStringsTableChangeCounts.resize(wanted, 0);
        changed = true;
    }
    for (std::size_t i = 0; i < wanted; ++i) {
        QVChannelEnum* types = txlfTypeChannelOf(i == 0 ? pChan : pChanList[i - 1]);
        // A layer without a type channel counts as 0, which keeps its slot steady from one call to
        // the next.
        const std::uint32_t count = types ? static_cast<std::uint32_t>(types->getChangeCount()) : 0;
        if (_pStringsTableChangeCounts[i] != count) {
            _pStringsTableChangeCounts[i] = count;
            changed = true;
        }
    }
    if (allEqual != _areAllChansEqual) {
        // Stored before the refill, because populateLayerTypes reads it to decide on the two
        // leading entries.
        _areAllChansEqual = allEqual;
        changed = true;
    }
    if (changed)
        populateLayerTypes();
}

void TXMaterialLayerFolderLabelController::updateLayerTypeMenu()
{
    QVChannelEnum* types = layerTypeChan();
    if (!_typeButton || !types)
        return;
    int v = static_cast<int>(std::llround(types->getValueAsDouble(timeFor(types))));
    const bool allEqual = areAllLayerTypeChannelsEqual();
    // The menu is brought up to date before an item is looked up, because a refill can change the
    // positions.
    updateLayerTypePopUpMenu(allEqual);
    // Only the display is replaced: after mapValue(7, 2) a channel value of 7 selects the item for
    // 2, and the channel keeps its 7.
    if (auto shown = _pDisplayValueMap.find(v); shown != _pDisplayValueMap.end())
        v = shown->second;
    if (allEqual) {
        int index = v;
        // With tags the value has to be searched for: tags 10, 20, 30 and a value of 20 select
        // index 1, and a value that no item carries gives -1. Without tags the value is the index.
        if (types->hasTags()) {
            index = -1;
            for (int i = 0; i < _typeButton->numberOfItems(); ++i)
                if (ui::MenuItem* item = _typeButton->itemAtIndex(i); item && !item->isSeparator() && item->tag() == v)
                    index = i;
        }
        _typeButton->selectItemAtIndex(index);
    } else {
        // For an unequal selection item 0 is the mixed title that populateLayerTypes puts in
        // front.
        _typeButton->selectItemAtIndex(0);
    }
    sizePopupButtonToSelectedItemWidth();
}

void TXMaterialLayerFolderLabelController::sizePopupButtonToSelectedItemWidth()
{
    if (!_typeButton || !view())
        return;
    const std::string title = _typeButton->titleOfSelectedItem();
    // Without a title there is nothing to fit, and the button keeps its size and place.
    if (title.empty())
        return;
    // A pop-up of the same look holding only that title, fitted to it: the
    // heading's pop-up takes its size (a small pop-up's height, inside the
    // heading) and goes to the row's right end, as far from the top as
    // before.
    WGPopUpButton fitted(_typeButton->frame());
    SetUIOfBrickHeaderPopUp(fitted, nullptr);
    fitted.addItemWithTitle(title);
    fitted.sizeToFit();
    const ui::Rect f = fitted.frame();
    // In a row 400 wide, a title fitted to 90 puts the button at x 286, which leaves the gap of 24
    // on its right.
    _typeButton->setFrame(
        ui::Rect(view()->frame().width() - f.width() - kTxlfPopUpRightGap, f.minY(), f.width(), f.height()));
}

void TXMaterialLayerFolderLabelController::resizeColumnsLabelWidth(double labelWidth, double paramWidth)
{
    // The pop-up keeps to the heading's right end (the kit moves no
    // subview with its row): it takes its place for the new width first, so
    // that the name is then fitted up to where the pop-up begins.
    if (ui::View* row = view(); row && _typeButton) {
        const ui::Rect f = row->frame();
        if (f.width() != labelWidth + paramWidth)
            row->setFrame(ui::Rect(f.minX(), f.minY(), labelWidth + paramWidth, f.height()));
        sizePopupButtonToSelectedItemWidth();
    }
    QVFolderLabelController::resizeColumnsLabelWidth(labelWidth, paramWidth);
}

void TXMaterialLayerFolderLabelController::update()
{
    QVFolderLabelController::update();
    updateLayerTypeMenu();
}

CMTime TXMaterialLayerFolderLabelController::timeFor(QVChannelBase* channel) const
{
    QVViewCtlrDelegate* d = delegate();
    // Time zero stands in when the row has no delegate or the channel is null, so setSubtype may
    // ask for a layer that has no type channel.
    return d && channel ? d->currentTimeForChannel(channel) : kCMTimeZero;
}

void TXMaterialLayerFolderLabelController::setSubtype()
{
    QVChannelEnum* types = layerTypeChan();
    if (!_typeButton || !types)
        return;
    int k = _typeButton->indexOfSelectedItem();
    // Takes off the two leading entries of an unequal selection: index 5 becomes type 3. The mixed
    // title at index 0 leaves here, and the separator at index 1 becomes -1 and leaves at the next
    // test.
    if (!_areAllChansEqual) {
        if (k <= 0)
            return;
        k -= 2;
    }
    if (k < 0)
        return;
    // From here on k is the channel's value: the tag at that list position, or the position itself
    // when the list has no tags.
    if (types->hasTags())
        k = types->getTag(static_cast<std::uint32_t>(k));
    // The announcements come before the first layer changes and their counterparts after the last,
    // so the whole selection changes between them.
    aboutToChangeController();
    aboutToChangeChannel();
    const CMTime t = timeFor(types);
    willSetChannelValue();
    setValue(k, types, pChan, t);
    // Every further layer takes the same type. Its type channel may be null here, since setValue
    // works on the layer it is given.
    for (QVChannelBase* other : pChanList)
        setValue(k, txlfTypeChannelOf(other), other, timeFor(txlfTypeChannelOf(other)));
    didSetChannelValue();
    // As for any value a row sets: the document hears of the change, so the
    // canvas draws the new type and the editor shows the type's own rows.
    postNotification(0x8);
    didChangeChannel();
    channelChanged(types, t, 0);
    // The editor is looked up through the parents; a heading that stands outside one has nothing
    // more to update.
    if (TXMaterialController* editor = materialController())
        editor->update();
}

void TXMaterialLayerFolderLabelController::setValue(double value, QVChannelBase*, QVChannelBase* materialLayer,
                                                    const CMTime&)
{
    // The layer sets its type itself: a new type starts at its default
    // subtype, with its own subtype items (shown or hidden by it).
    if (auto* layer = dynamic_cast<QVMaterialLayerBase*>(materialLayer))
        layer->setLayerType(static_cast<std::int32_t>(std::lround(value)));
}

void TXMaterialLayerFolderLabelController::mapValue(int value, int displayValue)
{
    // Mapping a value to itself removes the entry, so the map holds only real replacements:
    // mapValue(4, 4) undoes mapValue(4, 1).
    if (value == displayValue)
        _pDisplayValueMap.erase(value);
    else
        _pDisplayValueMap[value] = displayValue;
}

void TXMaterialLayerFolderLabelController::enableItemForValue(int value, bool enabled)
{
    // What gets recorded is a menu position, not a value: with tags 10, 20, 30, disabling 20
    // stores 1. Without tags, or when no item carries the value, the number is taken as the
    // position itself.
    int index = value;
    QVChannelEnum* types = layerTypeChan();
    if (types && types->hasTags() && _typeButton)
        for (int i = 0; i < _typeButton->numberOfItems(); ++i)
            if (ui::MenuItem* item = _typeButton->itemAtIndex(i); item && !item->isSeparator() && item->tag() == value)
                index = i;
    if (enabled)
        _pDisabledItemIndices.erase(index);
    else
        _pDisabledItemIndices.insert(index);
    // The item now in the menu is changed at once; the recorded position serves later refills.
    if (ui::MenuItem* item = _typeButton ? _typeButton->itemAtIndex(index) : nullptr)
        item->setEnabled(enabled);
}

bool TXMaterialLayerFolderLabelController::validateMenuItem(int index) const
{
    return _pDisabledItemIndices.count(index) == 0;
}

KWString TXMaterialLayerFolderLabelController::labelTextForChannel(QVChannelBase* channel)
{
    // Only a compound layer gets the base's wording; any other channel shows its plain name, and
    // null gives an empty text.
    if (dynamic_cast<QVMaterialCompoundLayer*>(channel))
        return QVFolderLabelController::labelTextForChannel(channel);
    return channel ? channel->getName() : KWString();
}

bool TXMaterialLayerFolderLabelController::doDrag(std::vector<QVChannelBase*>& channels, std::vector<ui::View*>& views)
{
    QVViewCtlrDelegate* d = delegate();
    // The row drags only when its own channel is selected and the delegate agrees; nothing has
    // been added to either list by then, so a refusal leaves the caller's lists as they were.
    if (!pChan || !pChan->testFlag(kTxlfSelected) || !d || !d->controllerShouldDragChannel(this, pChan))
        return false;
    if (!view() || view()->isHiddenOrHasHiddenAncestor())
        return false;
    channels.push_back(pChan);
    // One view stands for the whole drag, that of the top controller for this channel; the other
    // layers add channels but no views.
    views.push_back(topChannelController()->view());
    for (QVChannelBase* other : pChanList) {
        TXTextLayout* layout = txlfTextLayoutOf(other);
        // At most one layer per text layout joins. With this row's layer in text A and the others
        // in A, B and B, the drag carries this layer and the first one of B. Layers without a text
        // share the null layout and so count as one group.
        const bool sameLayout = std::any_of(channels.begin(), channels.end(), [&](QVChannelBase* c) {
            return dynamic_cast<QVMaterialLayerBase*>(c) && txlfTextLayoutOf(c) == layout;
        });
        if (!sameLayout)
            channels.push_back(other);
    }
    return true;
}

void TXMaterialLayerFolderLabelController::deleteThis()
{
    if (TXMaterialController* editor = materialController())
        editor->deleteThis();
}

TXMaterialController* TXMaterialLayerFolderLabelController::materialController() const
{
    return txlfNearestAncestor<TXMaterialController>(this);
}

// --- The folder ----------------------------------------------------------------------------------

TXMaterialLayerFolderGroupController::TXMaterialLayerFolderGroupController(QVChannelBase* layer,
                                                                           YNBuildContext* context)
    : QVChanFolderController(layer, context,
                             std::make_unique<TXMaterialLayerFolderLabelController>(layer, context, true, false))
{
    // The heading is widened to both columns first, because the pop-up's place is worked out from
    // the row's width.
    if (heading() && heading()->view()) {
        const ui::Rect f = heading()->view()->frame();
        heading()->view()->setFrame(
            ui::Rect(f.minX(), f.minY(), YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth, f.height()));
        if (auto* label = labelController())
            label->sizePopupButtonToSelectedItemWidth();
    }
    // Copied because createControllerForChannel builds rows long after the constructor, when the
    // caller's context may be gone.
    if (context)
        _context = std::make_shared<YNBuildContext>(*context);
    QVViewControllerGroup* rows = group();
    if (!rows || !_context)
        return;
    // The kit's rows give way to the layer's own order and deferrals.
    while (!rows->controllers().empty())
        rows->removeController(rows->controllers().back().get());
    // This fill also collects the channels that must wait for their rows, so the restacking after
    // it sees only the rows that were built.
    augmentEnclosedGroup(*rows, layer, _context.get());
    rows->restack();
    resizedSubview(rows, 0);
}

// Turns tracking off so that the view no longer names this folder as the receiver of pointer
// events.
TXMaterialLayerFolderGroupController::~TXMaterialLayerFolderGroupController() { disableViewTracking(); }

namespace {

/// Receives the add-layer menu's items for one layer folder.
class TxlfAddLayerTarget final : public ui::Responder {
public:
    explicit TxlfAddLayerTarget(TXMaterialLayerFolderGroupController& folder) : _folder(folder) {}
    bool respondsToCommand(const std::string& name) const override
    {
        return name == kTXAddLayerCommand || ui::Responder::respondsToCommand(name);
    }
    bool perform(const std::string& name, void* sender) override
    {
        // The layer's tag is read from the sender, so a command without one goes to the base. For
        // this command the sender has to be a ui::MenuItem, since the cast is unchecked.
        if (name != kTXAddLayerCommand || !sender)
            return ui::Responder::perform(name, sender);
        _folder.addLayer(static_cast<ui::MenuItem*>(sender)->tag());
        return true;
    }

private:
    // The folder owns this target through _addLayerTarget, which is why a plain reference is
    // enough.
    TXMaterialLayerFolderGroupController& _folder;
};

} // namespace

void TXMaterialLayerFolderGroupController::select(bool on, QVChannelBase* exclude)
{
    QVChanFolderController::select(on, exclude);
    QVViewCtlrDelegate* d = delegate();
    // Without a delegate only the base's selection takes place; the other layers are reached
    // through the delegate alone.
    if (!d)
        return;
    // A copy: selecting may re-point rows.
    const std::vector<QVChannelBase*> others = associatedChannelList();
    for (QVChannelBase* other : others)
        if (other && other != exclude)
            d->select(on, other);
}

std::shared_ptr<ui::Menu> TXMaterialLayerFolderGroupController::addLayerButtonAction(ui::View& sender)
{
    // Made at the first use and then kept by the folder, because the menu is handed only a plain
    // pointer to it.
    if (!_addLayerTarget)
        _addLayerTarget = std::make_unique<TxlfAddLayerTarget>(*this);
    return AddLayerButtonAction(sender, _addLayerTarget.get());
}

bool TXMaterialLayerFolderGroupController::addLayer(long tag)
{
    // The summary is told before the editor adds the layer, while the material is still unchanged.
    // The result is false when no editor encloses the folder.
    if (TXMaterialAssignmentController* summary = materialAssignmentController())
        summary->aboutToChangeMaterialChannel(channel());
    TXMaterialController* editor = materialController();
    return editor && editor->addLayer(tag, this);
}

TXMaterialAssignmentController* TXMaterialLayerFolderGroupController::materialAssignmentController() const
{
    TXMaterialController* editor = materialController();
    // Each step may fail, and a missing editor or a folder of another class gives null, which
    // addLayer accepts.
    auto* folder = editor ? dynamic_cast<TXMaterialAssignmentFolderController*>(
                                editor->materialAssignmentFolderController())
                          : nullptr;
    return folder ? folder->materialAssignmentCtrl() : nullptr;
}

void TXMaterialLayerFolderGroupController::didBuildUI() { enableViewTracking(); }

void TXMaterialLayerFolderGroupController::enableViewTracking() { enableViewTrackingArea(this); }

void TXMaterialLayerFolderGroupController::disableViewTracking() { enableViewTrackingArea(nullptr); }

void TXMaterialLayerFolderGroupController::mouseEntered(const ui::Event&)
{
    if (TXMaterialController* editor = materialController())
        editor->mouseEnteredLayerController(this);
}

void TXMaterialLayerFolderGroupController::mouseExited(const ui::Event&)
{
    if (TXMaterialController* editor = materialController())
        editor->mouseExitedLayerController(this);
}

bool TXMaterialLayerFolderGroupController::isKindOfClass(const std::string& name) const
{
    return name == "TXMaterialLayerFolderGroupController" || QVChanFolderController::isKindOfClass(name);
}

bool TXMaterialLayerFolderGroupController::channelIsCompoundLayerTransformChannel(const QVChannelBase* channel)
{
    // Both the ID and the class have to match, so a child that merely shares the number is not
    // taken for the transform.
    return channel && channel->getID() == QVMaterialCompoundLayer::kMapTransformID &&
           dynamic_cast<const QVChannelMaterialMapTransform*>(channel);
}

QVViewController* TXMaterialLayerFolderGroupController::augmentEnclosedGroup(QVViewControllerGroup& rows,
                                                                             QVChannelBase* folder,
                                                                             YNBuildContext* context)
{
    auto* f = dynamic_cast<QVChannelFolder*>(folder);
    if (!f || !context)
        return nullptr;
    // The flag is cleared while the children are built and put back at the end, because the same
    // context serves whoever builds next.
    const bool wasRoot = context->isRoot();
    context->setIsRoot(false);
    QVViewController* last = nullptr;
    QVChannelBase* transform = nullptr;
    for (QVChannelBase* child : f->getChildren()) {
        // The transform is held back so that its row comes last wherever it stands in the folder:
        // children T, A, B give rows A, B, T. The pairing of further layers repeats this order.
        if (channelIsCompoundLayerTransformChannel(child)) {
            transform = child;
            continue;
        }
        if (QVViewController* built = maybeAugmentEnclosedGroup(rows, child, context))
            last = built;
    }
    if (transform)
        if (QVViewController* built = maybeAugmentEnclosedGroup(rows, transform, context))
            last = built;
    context->setIsRoot(wasRoot);
    return last;
}

QVViewController* TXMaterialLayerFolderGroupController::maybeAugmentEnclosedGroup(QVViewControllerGroup& rows,
                                                                                  QVChannelBase* channel,
                                                                                  YNBuildContext* context)
{
    if (!channel || !context)
        return nullptr;
    if (!txlfGetsARow(channel, context->isHUD()))
        return nullptr;
    // The ID is kept instead of the channel, and the row is made by createNewlyVisibleControllers
    // once the flag is gone. Channels that get no row at all have already left above and are not
    // noted.
    if (channel->testFlag(kTxlfHiddenForNow)) {
        _missingCtrlChanIDs.push_back(channel->getID());
        return nullptr;
    }
    const std::size_t before = rows.controllers().size();
    rows.augmentUIWithChan(channel, context);
    // The row count tells whether the call built anything; a channel for which no row was added
    // gives null.
    return rows.controllers().size() > before ? rows.controllers().back().get() : nullptr;
}

bool TXMaterialLayerFolderGroupController::createNewlyVisibleControllers()
{
    QVViewControllerGroup* rows = group();
    auto* folder = dynamic_cast<QVChannelFolder*>(pChan);
    if (controllers().size() < 2 || !rows || !folder)
        return false;
    // Built quietly: no animations while the rows go in.
    auto* root = dynamic_cast<QVViewCtlrRoot*>(rootCtlr());
    // Remembered so that the root is put back only if it was interactive. The stretch up to that
    // point has no early return, and one added there would leave the root switched off.
    const bool wasInteractive = root && root->isInteractive();
    if (wasInteractive)
        root->setIsInteractive(false);
    // A collapsed folder is opened while rows are added and closed again afterwards, both while
    // the root is not interactive.
    const bool wasCollapsed = isCollapsed();
    if (wasCollapsed)
        twiddle();
    std::vector<std::size_t> made;
    for (std::size_t k = 0; k < _missingCtrlChanIDs.size(); ++k) {
        QVChannelBase* x = txlfDescendantWithID(folder, _missingCtrlChanIDs[k]);
        // A channel that is gone or still hidden stays on the list and is looked at again in the
        // next call.
        if (!x || x->testFlag(kTxlfHiddenForNow) || x->testFlag(kTxlfHidden))
            continue;
        // The transform keeps this index, the end of the group. For any other channel the rows
        // that precede it are counted instead.
        std::size_t index = rows->controllers().size();
        if (!channelIsCompoundLayerTransformChannel(x)) {
            // The rows of the channels before x in the folder's order.
            const std::vector<QVChannelBase*>& order = folder->getChildren();
            const auto at = std::find(order.begin(), order.end(), x);
            index = 0;
            for (const auto& row : rows->controllers()) {
                QVChannelBase* c = row->channel();
                // With children A, B, C, T and rows A, C, T, a newly shown B counts only A and
                // goes to index 1. For a channel deeper down, `at` is the end, so every row of a
                // direct child except the transform's counts and the new row lands before the
                // transform.
                if (c && !channelIsCompoundLayerTransformChannel(c) && std::find(order.begin(), at, c) != at)
                    ++index;
            }
        }
        // Only a row that was really built takes its ID off the list; the removal waits, because
        // the loop is still indexing the list.
        if (createControllerForChannel(x, *rows, index))
            made.push_back(k);
    }
    // Erased from the back so that the positions noted earlier stay right: with 0 and 2 noted,
    // removing 2 first leaves 0 where it was.
    for (auto k = made.rbegin(); k != made.rend(); ++k)
        _missingCtrlChanIDs.erase(_missingCtrlChanIDs.begin() + static_cast<std::ptrdiff_t>(*k));
    if (wasCollapsed)
        twiddle();
    if (wasInteractive)
        root->setIsInteractive(true);
    return !made.empty();
}

QVViewController* TXMaterialLayerFolderGroupController::createControllerForChannel(QVChannelBase* channel,
                                                                                   QVViewControllerGroup& rows,
                                                                                   std::size_t index)
{
    if (!channel || !_context)
        return nullptr;
    // The indicator is turned on for this one row, and the former setting returns right after,
    // since _context is reused for later rows.
    const bool indicator = _context->shouldDisplayAnimIndicator();
    _context->setShouldDisplayAnimIndicator(true);
    const std::size_t before = rows.controllers().size();
    rows.augmentUIWithChan(channel, _context.get());
    _context->setShouldDisplayAnimIndicator(indicator);
    if (rows.controllers().size() == before)
        return nullptr;
    QVViewController* built = rows.controllers().back().get();
    // New rows are appended, so this one has to be moved. The index is capped at the position it
    // already has: with 3 rows before, an index of 7 becomes 3 and the row stays last. `built`
    // stays valid, because only the ownership of rows moves.
    txlfMoveLastRowTo(rows, std::min(index, before));
    // Widths are set before the rows are restacked and the folder hears of the new size, so that
    // both work with the final frames.
    fixupFrames(*built, rows);
    if (auto* inner = dynamic_cast<QVViewControllerGroup*>(built))
        fixupLabeledParamControllersInController(*inner);
    rows.restack();
    resizedSubview(&rows, 0);
    return built;
}

void TXMaterialLayerFolderGroupController::fixupFrames(QVViewController& controller, QVViewControllerGroup& rows) const
{
    // The rows take the folder's width (keeping their height), the new row
    // the folder's two columns.
    if (rows.view() && view()) {
        const ui::Rect g = rows.view()->frame();
        rows.view()->setFrame(ui::Rect(g.minX(), g.minY(), view()->frame().width(), g.height()));
    }
    // The label column is fixed and the parameter column takes the rest. Without a view the sum of
    // both is assumed, which gives exactly kParamWidth.
    const double width = view() ? view()->frame().width() : YNBuildContext::kLabelWidth + YNBuildContext::kParamWidth;
    controller.resizeColumnsLabelWidth(YNBuildContext::kLabelWidth, width - YNBuildContext::kLabelWidth);
}

void TXMaterialLayerFolderGroupController::fixupLabeledParamControllersInController(QVViewControllerGroup& group)
{
    // Each row is given its own present widths again, which lays it out anew without changing its
    // columns. Only direct rows of the group are reached.
    for (const auto& row : group.controllers())
        if (auto* labeled = dynamic_cast<QVLabeledParamController*>(row.get()))
            labeled->resizeColumnsLabelWidth(labeled->labelWidth(), labeled->paramWidth());
}

bool TXMaterialLayerFolderGroupController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    auto* own = dynamic_cast<QVChannelFolder*>(pChan);
    auto* other = dynamic_cast<QVChannelFolder*>(channel);
    // An added layer must be a folder of exactly this one's class with as many children, because
    // rows are paired by position. An unforced reset needs only the folder and the count, and a
    // forced reset goes to the base unchecked.
    if (own && channel && (isAdd || !force)) {
        if (!other || (isAdd && typeid(*other) != typeid(*own)))
            return false;
        if (other->getNumberOfChildren() != own->getNumberOfChildren())
            return false;
    }
    return QVChanFolderController::addOrResetAssociatedChannel(channel, isAdd, force);
}

bool TXMaterialLayerFolderGroupController::addOrResetAssociatedChannelInEnclosedGroup(QVChannelBase* channel,
                                                                                      QVViewControllerGroup& rows,
                                                                                      bool isAdd, bool force,
                                                                                      bool recursive)
{
    auto* other = dynamic_cast<QVChannelFolder*>(channel);
    if (!other)
        return false;
    auto* own = dynamic_cast<QVChannelFolder*>(pChan);
    // The child counts are compared here as well, since this method can be reached without the
    // check above. A forced reset, or a folder without a channel, skips the comparison.
    if ((isAdd || !force) && pChan && (!own || own->getNumberOfChildren() != other->getNumberOfChildren()))
        return false;
    if (!rows.addOrResetAssociatedChannel(channel, isAdd, force))
        return false;
    // A folder without children has no rows to pair, so having a channel of its own is enough.
    if (other->getNumberOfChildren() == 0)
        return pChan != nullptr;
    const auto deferred = [this](const QVChannelBase* c) {
        // Judged by this folder's own list: a child whose ID still waits here has no row to pair
        // with, whatever flags the other layer's child carries.
        return std::find(_missingCtrlChanIDs.begin(), _missingCtrlChanIDs.end(), c->getID()) !=
               _missingCtrlChanIDs.end();
    };
    const std::vector<std::unique_ptr<QVViewController>>& built = rows.controllers();
    std::size_t next = 0;
    // The channels that got rows when the folder was built, in their order.
    const bool hud = _context && _context->isHUD();
    const auto pair = [&](QVChannelBase* child) {
        // A child that gets no row is passed over without using one up, and that counts as
        // success.
        if (!txlfGetsARow(child, hud))
            return true;
        if (next >= built.size())
            return false;
        // `next` moves on with every row tried, so the order of these calls must be the order in
        // which the rows were built.
        return built[next++]->addOrResetAssociatedChannel(child, isAdd, force, recursive);
    };
    QVChannelBase* transform = nullptr;
    for (QVChannelBase* child : other->getChildren()) {
        if (deferred(child))
            continue;
        if (channelIsCompoundLayerTransformChannel(child)) {
            transform = child;
            continue;
        }
        if (!pair(child))
            return false;
    }
    // Paired last, as its row was built last; taken in folder order it would meet another
    // channel's row.
    if (transform && !pair(transform))
        return false;
    // Rows left over are a mismatch too: three rows and only two children that get one end with
    // `next` at 2 and give false.
    return next == built.size();
}

bool TXMaterialLayerFolderGroupController::addAssociatedChannelsToEnclosedGroup(QVViewControllerGroup& rows)
{
    bool all = true;
    // Goes through a copy, since associating channels may change the list. The call stands before
    // the &&, so the remaining layers are still paired after one has failed.
    for (QVChannelBase* layer : std::vector<QVChannelBase*>(associatedChannelList()))
        all = addOrResetAssociatedChannelInEnclosedGroup(layer, rows, true, false, true) && all;
    return all;
}

bool TXMaterialLayerFolderGroupController::isControllerBuiltForChannelID(std::uint32_t id) const
{
    QVViewControllerGroup* rows = group();
    if (!rows)
        return false;
    // Looks at the group's direct rows only; a channel shown inside a nested folder is not found
    // here.
    return std::any_of(rows->controllers().begin(), rows->controllers().end(), [id](const auto& row) {
        return row->channel() && row->channel()->getID() == id;
    });
}

TXMaterialLayerFolderLabelController* TXMaterialLayerFolderGroupController::labelController() const
{
    return dynamic_cast<TXMaterialLayerFolderLabelController*>(heading());
}

TXMaterialController* TXMaterialLayerFolderGroupController::materialController() const
{
    return txlfNearestAncestor<TXMaterialController>(this);
}

// --- The root folder -----------------------------------------------------------------------------

bool TXLayeredMaterialRootFolderController::isKindOfClass(const std::string& name) const
{
    return name == "TXLayeredMaterialRootFolderController" || QVChanFolderController::isKindOfClass(name);
}

void TXLayeredMaterialRootFolderController::resetChannel()
{
    TXMaterialControllerDelegate* d = TXMaterialControllerDelegate::find(this);
    if (d)
        d->willChangeMaterial();
    // The folder is reset with or without a delegate; the delegate only hears of it, before and
    // after.
    if (QVChannelBase* folder = associatedChannel())
        folder->reset();
    if (d) {
        // Set before didChangeMaterial, so that the call already runs with updates inhibited.
        d->setInhibitUpdates(true);
        d->didChangeMaterial(true);
    }
}

// --- Registration --------------------------------------------------------------------------------

void TXRegisterMaterialLayerFolderControllers()
{
    // Makes a repeated call do nothing. Without it the namer installed at the end would be wrapped
    // around itself once more each time.
    if (QVControllerClasses::hasClass("TXMaterialLayerFolderGroupController"))
        return;
    QVControllerClasses::registerClass("TXMaterialLayerFolderGroupController",
                                       [](QVChannelBase* channel, YNBuildContext* context) {
                                           return std::make_unique<TXMaterialLayerFolderGroupController>(channel,
                                                                                                         context);
                                       });
    QVControllerClasses::registerClass(
        "TXMaterialLayerFolderLabelController",
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            // The same two flags as in the folder's constructor, so a heading made by name has its
            // disclosure button and does not hide its enable box.
            return std::make_unique<TXMaterialLayerFolderLabelController>(channel, context, true, false);
        });
    QVControllerClasses::registerClass(
        "TXLayeredMaterialRootFolderController",
        [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
            return std::make_unique<TXLayeredMaterialRootFolderController>(channel, context);
        });
    // Material layers and layered materials' root channels name their
    // folders.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        if (dynamic_cast<const QVMaterialLayerBase*>(channel))
            return "TXMaterialLayerFolderGroupController";
        auto* material = channel ? dynamic_cast<QVLayeredMaterial*>(channel->getObjectManipulator()) : nullptr;
        // Only the material's root channel gets this name; its other channels fall through to the
        // earlier namer.
        if (material && channel == material->getRootChannel())
            return "TXLayeredMaterialRootFolderController";
        // The namer in place at registration is captured and asked last, so names given by others
        // still hold; with none, the answer is an empty name.
        return before ? before(channel) : std::string();
    });
}
