/*
 * Keeps a pop-up of typefaces in step with an enumeration channel and writes the user's pick back
 * to that channel and to the associated ones. initWithChan builds the menu, selects the channel's
 * position and then starts listening for family and collection changes, which rebuild the menu
 * through familyChanged. Picks go the other way, from the changeChannel overloads through
 * changeChannelAt to setChannel. The flag _areAllFontsEqual ties these paths together:
 * updatePopUpMenu stores it with each rebuild, and selection does nothing while it is false. A
 * menu must therefore be built before a position can be selected in it.
 */
#include <Talvex/UI/QVTypefacePopUpController.h>

#include <Talvex/Channels/QVChannelFontBase.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/UI/QVFontFamilyPopUpController.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/UI/QVFontPopUps.h>

#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannelEnum.h>

#include <ui/Menu.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <algorithm>

QVTypefacePopUpController::QVTypefacePopUpController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewController(channel, context)
{
}

QVTypefacePopUpController::~QVTypefacePopUpController()
{
    // The observer blocks capture this, so they have to go before the object does. In a destructor
    // the virtual call runs this class's version, even if a subclass overrides it.
    removeNotifications();
    // The button is held by shared pointer and can outlive the controller, so its menu is detached
    // here.
    qvfontpopups::detachMenu(_popUpButton.get());
}

bool QVTypefacePopUpController::loadNib() { return qvfontpopups::loadNib(*this, nibName()); }

void QVTypefacePopUpController::setPopUpButton(std::shared_ptr<WGPopUpButton> button)
{
    _popUpButton = std::move(button);
}

bool QVTypefacePopUpController::isKindOfClass(const std::string& name) const
{
    return name == "QVTypefacePopUpController" || QVViewController::isKindOfClass(name);
}

void QVTypefacePopUpController::initWithChan()
{
    if (loadNib()) {
        qvfontpopups::configurePopUp(*this, *_popUpButton);
        qvfontpopups::attachMenu(*this, *_popUpButton);
    } else {
        qvfontpopups::logNibFailure();
    }
    // This also runs after a failed load, where it returns early if there is no button. It has to
    // precede the selection below, which needs a filled menu and the flag set here.
    updatePopUpMenu(areAllFontsEqual());
    // A clamped position written now must not stop the scene's renders.
    QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this);
    // The earlier setting is remembered and put back afterwards, so a caller that had already
    // turned it on keeps it on.
    const bool kept = document && document->getRendersUndisturbed();
    if (document)
        document->setRendersUndisturbed(true);
    if (QVChannelEnum* channel = enumChannel())
        selectItemAtIndex(channel->getValueAsInt(timeFor(channel)), true);
    if (document)
        document->setRendersUndisturbed(kept);
    _isMenuOpen = false;
    // Observers come last, so no notification rebuilds the menu while it is still being set up.
    setupNotifications();
}

// Null when pChan is null or is not an enumeration channel; callers test for both cases with this
// one check.
QVChannelEnum* QVTypefacePopUpController::enumChannel() const { return dynamic_cast<QVChannelEnum*>(pChan); }

CMTime QVTypefacePopUpController::timeFor(QVChannelBase* channel) { return qvfontpopups::timeFor(*this, channel); }

bool QVTypefacePopUpController::inspectorShowsNoNodes() { return qvfontpopups::inspectorShowsNoNodes(*this); }

// Call this once per removeNotifications: a second call would overwrite the tokens, and the first
// pair of observers could no longer be removed.
void QVTypefacePopUpController::setupNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _familyObserver =
        center.addObserver(kQVNtfyFontFamilyChanged, nullptr, [this](const rt::Notification&) { familyChanged(); });
    _collectionObserver =
        center.addObserver(kQVNtfyFontCollectionChanged, nullptr, [this](const rt::Notification&) { familyChanged(); });
}

void QVTypefacePopUpController::removeNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    center.removeObserver(_familyObserver);
    center.removeObserver(_collectionObserver);
    _familyObserver = _collectionObserver = 0;
}

std::shared_ptr<QVFontFace> QVTypefacePopUpController::getFontFaceForChannel(QVChannelBase* channel)
{
    QVChannelFontBase* font = QVFontFamilyPopUpController::fontChannelOf(channel);
    QVFontCollection* collection = getCurrentCollection();
    if (!font || !collection || collection->getNumberOfFamilies() == 0)
        return nullptr;
    // The family position picks the family and the typeface position then counts within it, so the
    // same typeface number can mean different faces in two families.
    QVFontFamily* family = collection->getFontFamily(font->getFamilyChannel().getValueAsInt(kCMTimeZero));
    return family ? family->getTypeface(font->getTypefaceChannel().getValueAsUint(kCMTimeZero)) : nullptr;
}

// Compares face pointers, not names, and stops at the first mismatch. Channels that both resolve
// to no face count as equal.
bool QVTypefacePopUpController::areAllFontsEqual()
{
    if (pChanList.empty())
        return true;
    if (!enumChannel())
        return false;
    const std::shared_ptr<QVFontFace> own = getFontFaceForChannel(pChan);
    for (QVChannelBase* other : pChanList)
        if (!dynamic_cast<QVChannelEnum*>(other) || getFontFaceForChannel(other) != own)
            return false;
    return true;
}

QVFontCollection* QVTypefacePopUpController::getCurrentCollection()
{
    QVFontManager* manager = QVFontManager::getInstance();
    return manager ? manager->getSystemFonts() : nullptr;
}

QVFontFamily* QVTypefacePopUpController::getCurrentFamily()
{
    QVChannelFontBase* font = QVFontFamilyPopUpController::fontChannelOf(pChan);
    QVFontCollection* collection = getCurrentCollection();
    if (!font || !collection || collection->getNumberOfFamilies() == 0)
        return nullptr;
    return collection->getFontFamily(font->getFamilyChannel().getValueAsInt(kCMTimeZero));
}

void QVTypefacePopUpController::updatePopUpMenu(bool allEqual)
{
    if (!pChan || !_popUpButton)
        return;
    auto* d = dynamic_cast<QVYtViewCtlrDelegate*>(delegate());
    if (d)
        d->suppressWillDidChange(true);
    _popUpButton->removeAllItems();
    if (d)
        d->suppressWillDidChange(false);
    // With differing fonts the menu stays empty, and an empty menu also makes selectItemAtIndex
    // return at once.
    if (!allEqual) {
        _popUpButton->cell().setEnabled(false);
    } else {
        _popUpButton->cell().setEnabled(true);
        // Without a family the pop-up is enabled but has no items, and its title becomes "-".
        if (QVFontFamily* family = getCurrentFamily())
            for (const std::shared_ptr<QVFontFace>& face : family->getTypefaces()) {
                const auto* typeface = dynamic_cast<const QVCoreTextTypeface*>(face.get());
                if (!typeface)
                    continue;
                const KWString postScriptName = typeface->getSaveName();
                auto item = std::make_shared<ui::MenuItem>(typeface->getName().toUTF8(), "");
                // The title is drawn in the typeface itself only if that font can be opened;
                // otherwise the item keeps its default title font.
                if (qvfontpopups::canOpenFont(postScriptName, QVFontFamilyPopUpController::kMenuFontSize))
                    item->setTitleFont(qvfontpopups::familyNameForFont(postScriptName),
                                       QVFontFamilyPopUpController::kMenuFontSize);
                // The tag carries the font's ID, but picks are written to the channel as item
                // positions, not as tags.
                item->setTag(static_cast<long>(typeface->getFontID()));
                _popUpButton->addMenuItem(std::move(item));
            }
    }
    // Records which state the menu was built for; update compares against it to decide on a
    // rebuild. The early return above leaves it unchanged.
    _areAllFontsEqual = allEqual;
    setMenuTitle();
}

void QVTypefacePopUpController::setMenuTitle()
{
    if (!_popUpButton)
        return;
    const int selected = _popUpButton->indexOfSelectedItem();
    ui::MenuItem* item = _popUpButton->itemAtIndex(selected);
    _popUpButton->cell().setTitleItem(item ? item->title() : std::string("-"));
    _popUpButton->setNeedsDisplay();
}

void QVTypefacePopUpController::selectItemAtIndex(int p, bool write)
{
    if (!_areAllFontsEqual || !_popUpButton || _popUpButton->numberOfItems() == 0)
        return;
    const int n = _popUpButton->numberOfItems();
    // Example with 4 items: position 6 becomes 3, and 3 is written to pChan and to every
    // associated channel, each at its own time. With write false, item 3 is shown but the channels
    // keep 6. A negative position is shown as 0 and never written.
    if (p >= n && write) {
        p = std::max(0, n - 1);
        if (pChan)
            setChannel(pChan, p, timeFor(pChan));
        for (QVChannelBase* other : pChanList)
            setChannel(other, p, timeFor(other));
    }
    p = std::clamp(p, 0, n - 1);
    if (_popUpButton->indexOfSelectedItem() != p)
        _popUpButton->selectItemAtIndex(p);
    // Refreshed even when the selection did not move, because a rebuilt menu can have another
    // title at the same position.
    setMenuTitle();
}

void QVTypefacePopUpController::familyChanged()
{
    auto* d = dynamic_cast<QVYtViewCtlrDelegate*>(delegate());
    if (d)
        d->suppressWillDidChange(true);
    // Rebuilding first makes the old position count in the new family's menu, where the next step
    // clamps it if that family is shorter.
    updatePopUpMenu(areAllFontsEqual());
    if (QVChannelEnum* channel = enumChannel())
        selectItemAtIndex(channel->getValueAsInt(timeFor(channel)), true);
    if (d)
        d->suppressWillDidChange(false);
}

void QVTypefacePopUpController::update()
{
    QVChannelEnum* channel = enumChannel();
    if (!channel)
        return;
    const bool equal = areAllFontsEqual();
    // Rebuilds only when equality flips; a family change arrives through familyChanged instead.
    if (equal != _areAllFontsEqual)
        updatePopUpMenu(equal);
    QVChannelFontBase* font = QVFontFamilyPopUpController::fontChannelOf(channel);
    std::size_t family = 0, typeface = 0;
    // Passes false so that a refresh only moves the selection and never edits a channel. If the
    // lookup fails, the selection stays as it was.
    if (font && font->getFontFamilyAndTypefaceIndicesInCollection(getCurrentCollection(), &family, &typeface))
        selectItemAtIndex(static_cast<int>(typeface), false);
}

// Rebuilds the items without selecting the channel's position; update does that.
void QVTypefacePopUpController::reset() { updatePopUpMenu(areAllFontsEqual()); }

void QVTypefacePopUpController::enable()
{
    QVViewController::enable();
    // Differing fonts keep the pop-up disabled.
    if (_areAllFontsEqual)
        qvfontpopups::setPopUpEnabled(_popUpButton.get(), true);
}

void QVTypefacePopUpController::disable()
{
    QVViewController::disable();
    qvfontpopups::setPopUpEnabled(_popUpButton.get(), false);
}

bool QVTypefacePopUpController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    // As the font row: a reset retargets the pop-up.
    bool taken = true;
    // A reset with a null channel also goes to the base class. Repointing always counts as taken,
    // so the menu is then rebuilt for the new channel.
    if (isAdd || !channel)
        taken = QVViewController::addOrResetAssociatedChannel(channel, isAdd, force);
    else
        repointChannel(channel, false);
    if (taken)
        updatePopUpMenu(areAllFontsEqual());
    return taken;
}

void QVTypefacePopUpController::setChannelValue(WGPopUpButton* sender)
{
    QVChannelEnum* channel = enumChannel();
    if (!channel || !sender || sender->indexOfSelectedItem() < 0)
        return;
    // Picking the typeface already set writes nothing, whereas changeChannel called directly
    // always writes.
    if (sender->indexOfSelectedItem() != channel->getValueAsInt(timeFor(channel)))
        changeChannel(sender);
}

// A null sender keeps position 0, while a sender without a selection writes nothing. A bare
// nullptr is ambiguous between the two overloads, so callers need a typed pointer.
void QVTypefacePopUpController::changeChannel(WGPopUpButton* sender)
{
    int position = 0;
    if (sender) {
        position = sender->indexOfSelectedItem();
        if (position < 0)
            return;
    }
    changeChannelAt(position);
}

void QVTypefacePopUpController::changeChannel(ui::MenuItem* sender)
{
    int position = 0;
    if (sender) {
        position = qvfontpopups::selectMenuItem(_popUpButton.get(), sender);
        if (position < 0)
            return;
    }
    changeChannelAt(position);
}

// All writes of a pick sit between the will and did calls. The time is read once, so pChan is
// written and announced for the same moment; the associated channels use their own times, and only
// pChan is passed to channelChanged. The position is not clamped here.
void QVTypefacePopUpController::changeChannelAt(int position)
{
    if (!pChan)
        return;
    const CMTime now = timeFor(pChan);
    qvfontpopups::willSetFontChannels(*this);
    setChannel(pChan, position, now);
    for (QVChannelBase* other : pChanList)
        setChannel(other, position, timeFor(other));
    channelChanged(pChan, now, 0);
    qvfontpopups::didSetFontChannels(*this);
    if (isHUD())
        _saveDefaultFont(0);
}

// Both picks and clamped positions are written through this virtual, so an override sees every
// write the controller makes.
void QVTypefacePopUpController::setChannel(QVChannelBase* channel, int value, const CMTime& time)
{
    qvfontpopups::setFontSubChannel(channel, value, time);
}

void QVTypefacePopUpController::_saveDefaultFont(int) {}

void QVTypefacePopUpController::menuWillOpen(ui::Menu&)
{
    // inspectorWillDealloc reads this flag when it cancels an open menu. The edit begun here is
    // ended in menuDidClose.
    _isMenuOpen = true;
    qvfontpopups::beginMenuEdit(*this);
}

// Null (the highlight left the items) previews the first typeface.
void QVTypefacePopUpController::menuWillHighlightItem(ui::Menu&, ui::MenuItem* item)
{
    qvfontpopups::previewMenuItem(*this, item);
}

void QVTypefacePopUpController::menuDidClose(ui::Menu&)
{
    _isMenuOpen = false;
    qvfontpopups::endMenuEdit(*this);
}

void QVTypefacePopUpController::inspectorWillDealloc() { qvfontpopups::cancelOpenMenu(_isMenuOpen, _popUpButton.get()); }
