/*
 * Fills a pop-up with the families of the system font collection and writes the chosen position to
 * the family channels. One number serves as menu position, collection position and channel value,
 * and most of the code keeps these three in step. A user's choice goes through changeChannel() to
 * the channels, while outside changes come in through update() and selectItemAtIndex(). A new font
 * collection or a change of window backing rebuilds the menu through collectionChanged(). The
 * flags for an open menu and for equal channels decide whether update() may touch the menu and
 * what title it shows.
 */
#include <Talvex/UI/QVFontFamilyPopUpController.h>

#include <Talvex/Channels/QVChannelFontBase.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Fonts/QVCoreTextTypeface.h>
#include <Talvex/UI/QVFontController.h>
#include <Talvex/Fonts/QVFontCollection.h>
#include <Talvex/Fonts/QVFontFamily.h>
#include <Talvex/Fonts/QVFontManager.h>
#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>
#include <Talvex/UI/QVFontPopUps.h>

#include <paneline/QVViewCtlrDelegate.h>
#include <paneline/YNBuildContext.h>

#include <paramlink/QVChannelEnum.h>

#include <ui/Application.h>
#include <ui/Backend.h>
#include <ui/Image.h>
#include <ui/Menu.h>
#include <ui/Window.h>

#include <widgetry/WGControls.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <algorithm>

const char* const kQVNtfyFontFamilyChanged = "QVFontFamilyChanged";
const char* const kQVNtfyFontCollectionChanged = "QVFontCollectionChanged";

QVFontFamilyPopUpController::QVFontFamilyPopUpController(QVChannelBase* channel, YNBuildContext* context)
    : QVViewControllerGroup(channel, context)
{
}

QVFontFamilyPopUpController::~QVFontFamilyPopUpController()
{
    // The registered observers capture this object, so they have to be gone before it is.
    removeNotifications();
    qvfontpopups::detachMenu(_popUpButton.get());
}

void QVFontFamilyPopUpController::initializeClass()
{
    ui::Application* app = ui::Application::shared();
    if (!app)
        return;
    const std::vector<ui::Screen> screens = app->backend().screens();
    if (screens.empty())
        return;
    // The image cache is built for the scale of the last screen in the list. Once the row is in a
    // window, windowDidChangeBackingProperties() can rebuild it for that window's scale.
    QVFontMenuImageCacheBuilder::instance()->rebuildImageCache(screens.back().backingScale);
}

bool QVFontFamilyPopUpController::loadNib() { return qvfontpopups::loadNib(*this, nibName()); }

void QVFontFamilyPopUpController::setPopUpButton(std::shared_ptr<WGPopUpButton> button)
{
    _popUpButton = std::move(button);
}

void QVFontFamilyPopUpController::commonSetUp()
{
    // A true result from loadNib() has to mean that the button is set, as it is dereferenced right
    // after. On failure the button may stay null, which the other methods allow for.
    if (!loadNib()) {
        qvfontpopups::logNibFailure();
        return;
    }
    qvfontpopups::configurePopUp(*this, *_popUpButton);
    qvfontpopups::attachMenu(*this, *_popUpButton);
}

void QVFontFamilyPopUpController::initWithChan()
{
    // The function-local static runs initializeClass() once per process, when the first pop-up is
    // set up. It is not repeated for later ones, even if no screen was found then.
    static const bool started = [] {
        initializeClass();
        return true;
    }();
    (void)started;
    commonSetUp();
    updatePopUpMenu(areAllChannelsEqual());
    // The button is set directly here and not through this class's selectItemAtIndex(), so setting
    // up neither writes a clamped position to the channels nor tells the parent controller of a
    // change.
    if (QVChannelEnum* channel = enumChannel())
        if (_popUpButton)
            _popUpButton->selectItemAtIndex(channel->getValueAsInt(timeFor(channel)));
    setupNotifications();
}

bool QVFontFamilyPopUpController::isKindOfClass(const std::string& name) const
{
    return name == "QVFontFamilyPopUpController" || QVViewControllerGroup::isKindOfClass(name);
}

QVChannelEnum* QVFontFamilyPopUpController::enumChannel() const { return dynamic_cast<QVChannelEnum*>(pChan); }

QVChannelFontBase* QVFontFamilyPopUpController::fontChannelOf(QVChannelBase* channel)
{
    // The channel edited here is a child of the font channel, so the font is reached through the
    // parent.
    return channel ? dynamic_cast<QVChannelFontBase*>(channel->getParent()) : nullptr;
}

CMTime QVFontFamilyPopUpController::timeFor(QVChannelBase* channel) { return qvfontpopups::timeFor(*this, channel); }

bool QVFontFamilyPopUpController::inspectorShowsNoNodes() { return qvfontpopups::inspectorShowsNoNodes(*this); }

void QVFontFamilyPopUpController::setupNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _collectionObserver = center.addObserver(kQVNtfyFontCollectionChanged, nullptr,
                                             [this](const rt::Notification&) { collectionChanged(); });
    observeBackingOfWindow();
}

void QVFontFamilyPopUpController::observeBackingOfWindow()
{
    // The row is often built before it is put in a window: the window is
    // observed once the view is in one, and again when it moves to another.
    ui::Window* window = view() ? view()->window() : nullptr;
    // update() calls this each time, so the usual case of an unchanged window ends here.
    if (window == _backingWindow)
        return;
    if (_backingObserver)
        WGRemoveWindowDidChangeBackingPropertiesObserver(_backingObserver);
    _backingObserver = 0;
    // Has to be worked out before the stored window is overwritten. It is true only for a move
    // between two windows; a first window merely has its scale recorded.
    const bool moved = _backingWindow && window;
    _backingWindow = window;
    if (!window)
        return;
    _backingObserver = WGAddWindowDidChangeBackingPropertiesObserver(
        window, [this](ui::Window& changed) { windowDidChangeBackingProperties(&changed); });
    // Moving to a window of another scale changes the backing as well.
    if (moved && window->backingScale() != _backingScale)
        windowDidChangeBackingProperties(window);
    _backingScale = window->backingScale();
}

void QVFontFamilyPopUpController::removeNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    center.removeObserver(_collectionObserver);
    _collectionObserver = 0;
    if (_backingObserver)
        WGRemoveWindowDidChangeBackingPropertiesObserver(_backingObserver);
    _backingObserver = 0;
    // Forgetting the window lets a later observeBackingOfWindow() register again, even for the
    // same window.
    _backingWindow = nullptr;
}

bool QVFontFamilyPopUpController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    // As the font row: a reset retargets the pop-up, so that it no longer
    // edits the font it showed before.
    if (isAdd || !channel)
        return QVViewController::addOrResetAssociatedChannel(channel, isAdd, force);
    repointChannel(channel, false);
    return true;
}

bool QVFontFamilyPopUpController::areAllChannelsEqual()
{
    // With no further channels selected there is nothing to differ from, so the answer is true
    // even if this row's own channel is not an enum channel.
    if (pChanList.empty())
        return true;
    auto* own = enumChannel();
    if (!own)
        return false;
    // Values are compared at time zero and not at the current time. A channel in the list that is
    // no enum channel makes the result false.
    const double value = own->getValueAsDouble(kCMTimeZero);
    for (QVChannelBase* other : pChanList) {
        auto* e = dynamic_cast<QVChannelEnum*>(other);
        if (!e || e->getValueAsDouble(kCMTimeZero) != value)
            return false;
    }
    return true;
}

void QVFontFamilyPopUpController::updatePopUpMenu(bool allEqual)
{
    if (!_popUpButton)
        return;
    _popUpButton->removeAllItems();
    const std::shared_ptr<const QVFontMenuImageCache> cache = getFontImageCache();
    // Entries hold images taken from the cache they were built with. A different cache, or a
    // change between none and one, drops them all so that no item keeps an outdated image.
    if (cache != _entriesCache) {
        _menuEntries.clear();
        _entriesCache = cache;
    }
    QVFontCollection* collection = getCurrentCollection();
    if (collection) {
        std::size_t i = 0;
        for (const auto& [key, family] : collection->getFamilies()) {
            (void)key;
            const QVCoreTextTypeface* typeface =
                family && !family->getTypefaces().empty()
                    ? dynamic_cast<const QVCoreTextTypeface*>(family->getTypefaces().front().get())
                    : nullptr;
            // An ID of 0 stands for a family that is null, has no typefaces, or whose first
            // typeface is not of the expected class; its item ends up disabled.
            const std::uint32_t fontID = typeface ? typeface->getFontID() : 0;
            // Growing the vector may move its elements, so the reference to the entry is taken
            // only after this.
            if (i >= _menuEntries.size())
                _menuEntries.resize(i + 1);
            MenuEntry& entry = _menuEntries[i++];
            // Entries are reused by position, which spares opening every font again on each
            // rebuild. A family inserted at the front shifts the others, so their entries are made
            // anew. The last test is needed because a blank entry would otherwise count as a match
            // for a null family.
            if (entry.family != family || entry.fontID != fontID || !entry.family) {
                entry = MenuEntry{};
                entry.family = family;
                entry.fontID = fontID;
                entry.title = family ? family->getDisplayName().toUTF8() : std::string();
                const KWString postScriptName = typeface ? typeface->getSaveName() : KWString();
                // A family whose face does not open keeps its item, disabled,
                // so that menu and collection positions stay the same.
                entry.enabled = typeface && qvfontpopups::canOpenFont(postScriptName, kMenuFontSize);
                if (entry.enabled) {
                    // An entry with a prepared image shows that image. Without one, the title is
                    // drawn in the family's own font.
                    const auto& images = qvfontpopups::menuImages(cache);
                    const auto image = images.find(postScriptName);
                    if (image != images.end())
                        entry.image = image->second;
                    else
                        entry.fontFamily = qvfontpopups::familyNameForFont(postScriptName);
                }
            }
            auto item = std::make_shared<ui::MenuItem>(entry.title, "");
            if (!entry.enabled) {
                item->setEnabled(false);
            } else {
                if (entry.image)
                    item->setImage(entry.image);
                else
                    item->setTitleFont(entry.fontFamily, kMenuFontSize);
                item->setTag(static_cast<long>(entry.fontID));
            }
            _popUpButton->addMenuItem(std::move(item));
        }
        // Drops the entries left over when the collection has become shorter.
        _menuEntries.resize(i);
    }
    // Remembered for selectItemAtIndex(), and for update(), which rebuilds the menu when the
    // answer changes.
    _areAllChansEqual = allEqual;
}

void QVFontFamilyPopUpController::selectItemAtIndex(int p)
{
    if (!_popUpButton)
        return;
    WGPopUpButtonCell& cell = _popUpButton->cell();
    // Channels with different values show "-" and no selection, whatever index was passed. The
    // parent controller is not told, as there is no single family to report.
    if (!_areAllChansEqual) {
        cell.setTitleItem("-");
        _popUpButton->selectItemAtIndex(-1);
        _popUpButton->setNeedsDisplay();
        return;
    }
    const int n = _popUpButton->numberOfItems();
    if (n == 0)
        return;
    // A position beyond the menu is corrected in the channels as well: with 10 items, 12 becomes 9
    // and is written to the own channel and each of the others. A negative position, by contrast,
    // is changed only for display.
    if (p >= n) {
        p = std::max(0, n - 1);
        if (pChan)
            setChannel(pChan, p, timeFor(pChan));
        for (QVChannelBase* other : pChanList)
            setChannel(other, p, timeFor(other));
    }
    if (p < 0)
        p = 0;
    if (_popUpButton->indexOfSelectedItem() != p)
        _popUpButton->selectItemAtIndex(p);
    QVFontCollection* collection = getCurrentCollection();
    QVFontFamily* family = collection && p < static_cast<int>(collection->getNumberOfFamilies())
                               ? collection->getFontFamily(p)
                               : nullptr;
    if (!family)
        return;
    const std::string title = family->getDisplayName().toUTF8();
    // The title acts as the record of the last family shown. Stopping when it is unchanged keeps
    // repeated update() calls from making the parent refresh the typeface menu each time.
    if (cell.titleItem() == title)
        return;
    cell.setTitleItem(title);
    _popUpButton->setNeedsDisplay();
    if (auto* parent = dynamic_cast<QVFontController*>(parentController()))
        parent->fontFamilyControllerDidChange();
}

void QVFontFamilyPopUpController::update()
{
    observeBackingOfWindow();
    // Rebuilding empties the menu, which must not happen while the user has it open.
    if (_isMenuOpen)
        return;
    QVChannelEnum* channel = enumChannel();
    if (!channel)
        return;
    const bool equal = areAllChannelsEqual();
    if (equal != _areAllChansEqual)
        updatePopUpMenu(equal);
    QVChannelFontBase* font = fontChannelOf(channel);
    std::size_t family = 0, typeface = 0;
    // The position is looked up from the font in the current collection and not read from the enum
    // channel. If the lookup fails, mixed channels still get their "-", for which the 0 passed
    // below is only a placeholder; equal channels keep the title they had.
    if (font && font->getFontFamilyAndTypefaceIndicesInCollection(getCurrentCollection(), &family, &typeface))
        selectItemAtIndex(static_cast<int>(family));
    else if (!_areAllChansEqual)
        selectItemAtIndex(0);
}

void QVFontFamilyPopUpController::reset() { updatePopUpMenu(areAllChannelsEqual()); }

void QVFontFamilyPopUpController::enable()
{
    QVViewControllerGroup::enable();
    qvfontpopups::setPopUpEnabled(_popUpButton.get(), true);
}

void QVFontFamilyPopUpController::disable()
{
    QVViewControllerGroup::disable();
    qvfontpopups::setPopUpEnabled(_popUpButton.get(), false);
}

void QVFontFamilyPopUpController::collectionChanged()
{
    auto* d = dynamic_cast<QVYtViewCtlrDelegate*>(delegate());
    // selectItemAtIndex() may write a clamped position to the channels, and that falls between the
    // two suppression calls. An early return added in between would leave the suppression switched
    // on.
    if (d)
        d->suppressWillDidChange(true);
    updatePopUpMenu(areAllChannelsEqual());
    if (QVChannelEnum* channel = enumChannel())
        selectItemAtIndex(channel->getValueAsInt(timeFor(channel)));
    if (d)
        d->suppressWillDidChange(false);
}

void QVFontFamilyPopUpController::windowDidChangeBackingProperties(ui::Window* window)
{
    // A notice about a window that this view is no longer in is ignored.
    if (!window || !view() || view()->window() != window)
        return;
    _backingScale = window->backingScale();
    // The cache is rebuilt before the menu, which asks for it while filling. If it is not ready by
    // then, the items fall back to titles drawn in their fonts.
    QVFontMenuImageCacheBuilder::instance()->rebuildImageCache(window->backingScale());
    collectionChanged();
}

void QVFontFamilyPopUpController::setChannelValue(WGPopUpButton* sender)
{
    if (inspectorShowsNoNodes())
        return;
    QVChannelEnum* channel = enumChannel();
    // With mixed channels nothing is selected and the index is -1, which must not be written as a
    // value.
    if (!channel || !sender || sender->indexOfSelectedItem() < 0)
        return;
    // Choosing the family that is already set makes no edit.
    if (sender->indexOfSelectedItem() != channel->getValueAsInt(timeFor(channel)))
        changeChannel(sender);
}

void QVFontFamilyPopUpController::changeChannel(WGPopUpButton* sender)
{
    if (!sender)
        return;
    const int position = sender->indexOfSelectedItem();
    if (position < 0 || !pChan)
        return;
    // This time is used both for writing the own channel and for reporting the change. Each of the
    // other channels is written at a time worked out for it.
    const CMTime now = timeFor(pChan);
    if (QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(this))
        document->ignoreObserverOnce(this, 3);
    // The writes to all channels and the change report lie between this call and
    // didSetFontChannels(), so a return added in between would leave the pair unmatched.
    qvfontpopups::willSetFontChannels(*this);
    setChannel(pChan, position, now);
    for (QVChannelBase* other : pChanList)
        setChannel(other, position, timeFor(other));
    // Posted after the writes, so that an observer reading the channels finds the new family.
    fontFamilyControllerDidChange();
    channelChanged(pChan, now, 0);
    qvfontpopups::didSetFontChannels(*this);
    // Only a choice made in a HUD becomes the default font.
    if (isHUD())
        saveDefaultFont(position);
}

void QVFontFamilyPopUpController::changeChannel(ui::MenuItem* sender)
{
    // The item's place in the menu, as the pop-up reports it.
    if (qvfontpopups::selectMenuItem(_popUpButton.get(), sender) >= 0)
        changeChannel(_popUpButton.get());
}

void QVFontFamilyPopUpController::setChannel(QVChannelBase* channel, int value, const CMTime& time)
{
    qvfontpopups::setFontSubChannel(channel, value, time);
}

void QVFontFamilyPopUpController::saveDefaultFont(int position)
{
    if (position < 0)
        return;
    QVChannelFontBase* font = fontChannelOf(pChan);
    QVFontManager* manager = QVFontManager::getInstance();
    if (!font || !manager)
        return;
    // The position argument is only checked for being negative. Family and typeface are read back
    // from the font's channels at time zero, so this has to run after changeChannel() has written
    // them.
    const std::size_t family = font->getFamilyChannel().getValueAsUint(kCMTimeZero);
    const std::size_t typeface = font->getTypefaceChannel().getValueAsUint(kCMTimeZero);
    const KWString name = font->getSaveNameAtIndices(family, typeface);
    if (!name.empty())
        manager->saveDefaultFont(name);
}

void QVFontFamilyPopUpController::fontFamilyControllerDidChange()
{
    // Unlike the method of the same name in QVFontController, this one does not touch the typeface
    // pop-up directly; it posts a notification with this controller as the sender.
    rt::NotificationCenter::defaultCenter().post(kQVNtfyFontFamilyChanged, this);
}

QVFontCollection* QVFontFamilyPopUpController::getCurrentCollection()
{
    QVFontManager* manager = QVFontManager::getInstance();
    // Null without a font manager; the menu is then left empty and no family is looked up.
    return manager ? manager->getSystemFonts() : nullptr;
}

std::shared_ptr<const QVFontMenuImageCache> QVFontFamilyPopUpController::getFontImageCache()
{
    QVFontMenuImageCacheBuilder* builder = QVFontMenuImageCacheBuilder::instance();
    // Null until the builder has finished. updatePopUpMenu() compares this pointer with the one
    // its entries were built from, so the first rebuild after the cache is ready picks up the
    // images.
    return builder && builder->imageCacheReady() ? builder->cache() : nullptr;
}

void QVFontFamilyPopUpController::menuWillOpen(ui::Menu&)
{
    qvfontpopups::beginMenuEdit(*this);
    // From here until the menu closes, update() leaves the menu and its selection alone.
    _isMenuOpen = true;
}

void QVFontFamilyPopUpController::menuWillHighlightItem(ui::Menu&, ui::MenuItem* item)
{
    // The item can be null, in which case there is nothing to preview.
    if (item)
        qvfontpopups::previewMenuItem(*this, item);
}

void QVFontFamilyPopUpController::menuDidClose(ui::Menu&)
{
    // Cleared before the edit is ended, so that an update() arriving from that call is no longer
    // skipped.
    _isMenuOpen = false;
    qvfontpopups::endMenuEdit(*this);
}

void QVFontFamilyPopUpController::inspectorWillDealloc() { qvfontpopups::cancelOpenMenu(_isMenuOpen, _popUpButton.get()); }
