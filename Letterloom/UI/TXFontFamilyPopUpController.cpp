/*
 * Runs the font family pop-up of a text style: it finds the style behind the channel, lists the
 * collection which that style chooses, and writes a choice back as the style's font. Menu images
 * are built on one background queue shared by all these pop-ups. A pop-up that finds no images
 * starts a build and gets null; when the build ends, a notification posted on the main loop makes
 * the pop-ups refresh through collectionChanged().
 */
#include <Letterloom/UI/TXFontFamilyPopUpController.h>

#include <Letterloom/UI/TXFontController.h>

#include <Letterloom/TXCollectionEnum.h>
#include <Letterloom/TXFontManager.h>
#include <Letterloom/TXFontMenuImageCacheBuilder.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVApplication.h>
#include <Talvex/Application/QVObjectManipulator.h>
#include <Talvex/Channels/QVChannelFontBase.h>
#include <Talvex/Fonts/QVFontFace.h>
#include <Talvex/UI/QVFontPopUps.h>

#include <paramlink/QVChannelEnum.h>

#include <runtime/DispatchQueue.h>
#include <runtime/MainLoop.h>

#include <ui/Menu.h>
#include <ui/Window.h>

#include <widgetry/WGPopUpButton.h>

#include <atomic>
#include <cstdlib>

const char* const kNtfyFontCollectionChanged = "TXFontFamilyPopUpController::FontCollectionChanged";
const char* const kNtfyTextFontMenuImagesReady = "TXFontFamilyPopUpController::MenuImagesReady";

namespace {

rt::DispatchQueue& buildQueue()
{
    // Never destroyed; a build still running when the process ends is
    // waited for before the font catalogue it reads is torn down (the exit
    // handler, registered after the catalogue was made, runs first).
    static rt::DispatchQueue* queue = [] {
        auto* made = new rt::DispatchQueue("org.plexa.Letterloom.fontmenu");
        std::atexit([] { buildQueue().waitUntilIdle(); });
        return made;
    }();
    return *queue;
}

// True from the moment a build is queued until it has run, so that several pop-ups asking at once
// queue one build between them.
std::atomic<bool> gBuildQueued{false};

} // namespace

TXFontFamilyPopUpController::~TXFontFamilyPopUpController() { removeNotifications(); }

bool TXFontFamilyPopUpController::isKindOfClass(const std::string& name) const
{
    return name == "TXFontFamilyPopUpController" || QVFontFamilyPopUpController::isKindOfClass(name);
}

bool TXFontFamilyPopUpController::loadNib() { return qvfontpopups::loadNib(*this, nibName()); }

TXTextStyle* TXFontFamilyPopUpController::styleOf(QVChannelBase* channel)
{
    return channel ? dynamic_cast<TXTextStyle*>(channel->getObjectManipulator()) : nullptr;
}

// Without a style the collection at index 0 is used; without a font manager there is none and the
// result is null.
QVFontCollection* TXFontFamilyPopUpController::collectionForStyle(TXTextStyle* style)
{
    TXFontManager* manager = TXFontManager::getInstance();
    if (!manager)
        return nullptr;
    const int index = style ? style->getCollectionChannel().getValueAsInt(kCMTimeZero) : 0;
    return manager->getSystemFontCollection(index);
}

// The text layer is looked up before the base class sets itself up, so _text is already right for
// whatever that setup calls. It stays null when the channel belongs to no text style.
void TXFontFamilyPopUpController::initWithChan()
{
    TXTextStyle* style = styleOf(pChan);
    _text = style ? style->getTextLayer() : nullptr;
    QVFontFamilyPopUpController::initWithChan();
}

QVFontCollection* TXFontFamilyPopUpController::getCurrentCollection() { return collectionForStyle(styleOf(pChan)); }

void TXFontFamilyPopUpController::startTextImageCacheBuild()
{
    // exchange sets the flag and reads its old value in one step, so of two threads arriving
    // together just one goes on to queue a build.
    if (gBuildQueued.exchange(true))
        return;
    buildQueue().async([] {
        if (TXFontMenuImageCacheBuilder* builder = TXFontMenuImageCacheBuilder::instance())
            builder->rebuildImageCache(2);
        // Cleared before the notification is posted: a listener that finds the images still
        // missing can then queue a new build at once.
        gBuildQueued.store(false);
        // Nobody hears it once the application's loop has gone.
        rt::MainLoop::postToMain(
            [] { rt::NotificationCenter::defaultCenter().post(kNtfyTextFontMenuImagesReady, nullptr); });
    });
}

void TXFontFamilyPopUpController::waitForTextImageCacheBuild() { buildQueue().waitUntilIdle(); }

std::shared_ptr<const QVFontMenuImageCache> TXFontFamilyPopUpController::getFontImageCache()
{
    TXFontMenuImageCacheBuilder* builder = TXFontMenuImageCacheBuilder::instance();
    if (!builder)
        return nullptr;
    if (builder->imageCacheReady())
        return builder->cache();
    // Never wait on the main thread: start a build when none runs and show
    // the names as text until it has finished.
    if (!builder->imageCacheIsBuilding())
        startTextImageCacheBuild();
    return nullptr;
}

// Writes the menu position first and the font second. Position 3, for instance, is stored in the
// enum channel, then the tag of the menu's item 3 is looked up as a font ID and that face's save
// name goes to the style. A channel that is not an enum changes nothing.
void TXFontFamilyPopUpController::setChannelAndStyleFont(QVChannelBase* channel, int value, const CMTime& time,
                                                         ui::Menu* menu)
{
    auto* e = dynamic_cast<QVChannelEnum*>(channel);
    if (!e)
        return;
    // The sub-channels are not saved: the font channel (its name) is what
    // an undo of this edit restores.
    if (QVChannelFontBase* font = fontChannelOf(channel))
        font->willBeModified(1);
    e->setValue(time, value, true);
    // The position is already stored here; without a menu, or with a position outside it, the
    // style's font is left alone.
    if (!menu || value < 0 || value >= static_cast<int>(menu->items().size()))
        return;
    const long tag = menu->items()[static_cast<std::size_t>(value)]->tag();
    TXFontManager* manager = TXFontManager::getInstance();
    TXTextStyle* style = styleOf(channel);
    // Tags of 0 or below name no font, so such an item moves the pop-up without touching the
    // style.
    if (!manager || !style || tag <= 0)
        return;
    if (const std::shared_ptr<QVFontFace> face = manager->getFontFace(static_cast<std::uint32_t>(tag)))
        style->setFont(face->getSaveName(), false);
}

void TXFontFamilyPopUpController::setChannel(QVChannelBase* channel, int value, const CMTime& time)
{
    setChannelAndStyleFont(channel, value, time, _popUpButton ? _popUpButton->menu().get() : nullptr);
}

// The position only says whether there is a choice at all (negative means none); the font saved is
// the one the text would insert with now.
void TXFontFamilyPopUpController::saveDefaultFont(int position)
{
    if (position < 0 || !_text)
        return;
    TXFontManager* manager = TXFontManager::getInstance();
    const std::shared_ptr<TXTextStyle> style = _text->getCurrentStyleForInsertion();
    const std::shared_ptr<QVFontFace> face = style ? style->getFontFace() : nullptr;
    if (manager && face)
        manager->saveDefaultFont(face->getSaveName());
}

void TXFontFamilyPopUpController::fontFamilyControllerDidChange()
{
    if (auto* parent = dynamic_cast<TXFontController*>(parentController()))
        parent->fontFamilyControllerDidChange();
}

void TXFontFamilyPopUpController::menuWillOpen(ui::Menu& menu)
{
    QVFontFamilyPopUpController::menuWillOpen(menu);
    // The application and the text itself hear that the user is running
    // through the fonts: the text keeps its outline images apart meanwhile.
    QVApplication::setUserIsScrollingThroughFonts(true);
    if (_text)
        _text->setFontMenuOpen(true);
}

// Undoes menuWillOpen in the reverse order, with the base class last. Both flags must be cleared
// here, or the application and the text would go on acting as if the menu were open.
void TXFontFamilyPopUpController::menuDidClose(ui::Menu& menu)
{
    QVApplication::setUserIsScrollingThroughFonts(false);
    if (_text)
        _text->setFontMenuOpen(false);
    QVFontFamilyPopUpController::menuDidClose(menu);
}

// Both observers capture this, so they must be gone before the object is; the destructor sees to
// that through removeNotifications.
void TXFontFamilyPopUpController::setupNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    _collectionObserver = center.addObserver(kNtfyFontCollectionChanged, nullptr,
                                             [this](const rt::Notification&) { collectionChanged(); });
    _readyObserver = center.addObserver(kNtfyTextFontMenuImagesReady, nullptr,
                                        [this](const rt::Notification&) { collectionChanged(); });
}

void TXFontFamilyPopUpController::removeNotifications()
{
    rt::NotificationCenter& center = rt::NotificationCenter::defaultCenter();
    center.removeObserver(_collectionObserver);
    center.removeObserver(_readyObserver);
    // Zeroed tokens mark that nothing is registered, since this runs again from the destructor
    // after an earlier removal.
    _collectionObserver = _readyObserver = 0;
}

double TXFontFamilyPopUpController::backingScaleFactor() const
{
    ui::Window* w = view() ? view()->window() : nullptr;
    return w ? w->backingScale() : 1.0;
}
