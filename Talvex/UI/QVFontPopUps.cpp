/*
 * Holds the steps that font pop-ups have in common, as free functions over the controller or its
 * button. beginMenuEdit and endMenuEdit bracket a menu visit, so however many items are tried in
 * between, the font channel sees one opening and one closing. The value that changes belongs to a
 * sub-channel, but notices and modification marks go to the font channel that fontChannelOf finds
 * for it. Converted images, face checks and family names are kept in function-level statics
 * without a lock, so the functions that use them must stay on one thread.
 */
#include <Talvex/UI/QVFontPopUps.h>

#include <Talvex/Channels/QVChannelFontBase.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/UI/QVFontFamilyPopUpController.h>
#include <Talvex/Fonts/QVFontMenuImageCacheBuilder.h>
#include <Talvex/UI/QVInspectorModule.h>
#include <Talvex/UI/QVProjectWindowController.h>
#include <Talvex/UI/QVYtViewCtlrDelegate.h>

#include <paneline/QVViewController.h>
#include <paneline/QVViewCtlrDelegate.h>

#include <paramlink/QVChannelEnum.h>

#include <kernwell/KWBitmap.h>

#include <runtime/Log.h>

#include <typeset/TSFont.h>
#include <typeset/TSFontCatalog.h>
#include <typeset/TSFontFace.h>
#include <typeset/TSFontData.h>

#include <ui/Image.h>

#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <algorithm>
#include <cstring>

namespace qvfontpopups {

void configurePopUp(QVViewController& controller, WGPopUpButton& popUp)
{
    controller.encloseViewInBox();
    controller.setMinWidth(50);
    popUp.cell().setBordered(false);
    // With this off, the button can show a title that matches no item, such as the "-" for
    // differing families.
    popUp.cell().setUsesItemFromMenu(false);
    popUp.cell().setAlignment(ui::TextAlignment::right);
}

// Drops the handlers before cancelling. They hold the controller by reference, so with the order
// reversed, closing the menu could call menuDidClose on a controller that is being torn down.
void detachMenu(WGPopUpButton* popUp)
{
    if (!popUp || !popUp->menu())
        return;
    ui::Menu& menu = *popUp->menu();
    menu.setOpenHandler(nullptr);
    menu.setHighlightHandler(nullptr);
    menu.setCloseHandler(nullptr);
    if (menu.isOpen())
        menu.cancelTracking();
}

// Leaves the handlers in place, unlike detachMenu, so a close reported by the menu still reaches
// the controller and can end the edit. The caller's own flag decides, not the menu's state.
void cancelOpenMenu(bool isOpen, WGPopUpButton* popUp)
{
    if (isOpen && popUp && popUp->menu())
        popUp->menu()->cancelTracking();
}

// Must be paired with endMenuEdit, which closes the edit on the same font channel. Both look that
// channel up afresh from the controller's channel.
void beginMenuEdit(QVViewController& controller)
{
    controller.aboutToChangeController();
    controller.aboutToChangeChannel(QVFontFamilyPopUpController::fontChannelOf(controller.channel()));
}

void endMenuEdit(QVViewController& controller)
{
    // Posted while the edit is still open; the refresh comes last, once the channel has been
    // closed.
    controller.postNotification(8);
    // Closed as it was opened: on the font channel the pop-up is part of.
    controller.didChangeChannelOf(QVFontFamilyPopUpController::fontChannelOf(controller.channel()));
    controller.update();
}

namespace {

// Calls the hook for the controller's own channel first, then once per associated channel: with
// two associated channels it runs three times. fontChannelOf may find nothing, so the hook must
// accept null.
template <class Hook>
void forEachFontChannel(QVViewController& controller, Hook&& hook)
{
    hook(QVFontFamilyPopUpController::fontChannelOf(controller.channel()));
    for (QVChannelBase* other : controller.associatedChannelList())
        hook(QVFontFamilyPopUpController::fontChannelOf(other));
}

} // namespace

void willSetFontChannels(QVViewController& controller)
{
    if (QVViewCtlrDelegate* d = controller.delegate())
        forEachFontChannel(controller, [&](QVChannelBase* font) { d->controllerWillSetChannelValue(&controller, font); });
}

void didSetFontChannels(QVViewController& controller)
{
    if (QVViewCtlrDelegate* d = controller.delegate())
        forEachFontChannel(controller, [&](QVChannelBase* font) { d->controllerDidSetChannelValue(&controller, font); });
}

// A channel that is not an enumeration is left alone and its font channel is not marked. Without a
// font channel the value is still set, just without the two calls around it.
void setFontSubChannel(QVChannelBase* channel, int value, const CMTime& time)
{
    auto* e = dynamic_cast<QVChannelEnum*>(channel);
    if (!e)
        return;
    QVChannelFontBase* font = QVFontFamilyPopUpController::fontChannelOf(channel);
    // The mark has to precede setValue, because undo restores the font channel and not the
    // sub-channel.
    if (font)
        font->willBeModified(1);
    // Not a user edit: the font channel records the change as a whole.
    e->setValue(time, value, false);
    // Runs after the value is in place, so the font is worked out from the new choice.
    if (font)
        font->didSetFont();
}

int selectMenuItem(WGPopUpButton* popUp, ui::MenuItem* item)
{
    if (!item || !popUp || !popUp->menu())
        return -1;
    const int position = popUp->menu()->indexOfItem(item);
    // An item from another menu gives a negative position: the selection then stays as it was, and
    // the caller gets that negative number back.
    if (position >= 0)
        popUp->cell().selectItemAtIndex(position);
    return position;
}

void setPopUpEnabled(WGPopUpButton* popUp, bool enabled)
{
    // Returning early when the state already matches avoids a needless redraw.
    if (!popUp || popUp->cell().isEnabled() == enabled)
        return;
    popUp->cell().setEnabled(enabled);
    popUp->setNeedsDisplay();
}

void logNibFailure() { rt::Log::error("Unable to load nib"); }

CMTime timeFor(QVViewController& controller, QVChannelBase* channel)
{
    if (QVViewCtlrDelegate* d = controller.delegate())
        return d->currentTimeForChannel(channel);
    return kCMTimeZero;
}

// Answers true only if the whole chain from delegate to inspector is there and its node list comes
// back empty. Any missing link gives false, so a caller that stops on true carries on when the
// question cannot be answered. Only the first window of the document is asked.
bool inspectorShowsNoNodes(QVViewController& controller)
{
    if (!dynamic_cast<QVYtViewCtlrDelegate*>(controller.delegate()))
        return false;
    QVDocument* document = QVYtViewCtlrDelegate::documentFromCtlr(&controller);
    if (!document || !document->getObjCDocument())
        return false;
    const auto windows = QVProjectWindowController::controllersOfDocument(document->getObjCDocument());
    if (windows.empty() || !windows.front()->mainInspectorModule())
        return false;
    std::vector<QVSceneNode*> nodes;
    windows.front()->mainInspectorModule()->getSceneNodeList(nodes);
    return nodes.empty();
}

// The returned reference is to one shared map, which is emptied when a different cache is passed
// in. Copy the image pointers you need instead of keeping the reference or iterators across calls.
const std::map<KWString, std::shared_ptr<const ui::Image>>&
menuImages(const std::shared_ptr<const QVFontMenuImageCache>& cache)
{
    static std::weak_ptr<const QVFontMenuImageCache> converted;
    static std::map<KWString, std::shared_ptr<const ui::Image>> images;
    static const std::map<KWString, std::shared_ptr<const ui::Image>> none;
    if (!cache)
        return none;
    // Compares identity, not contents. The weak pointer does not keep the old cache alive, and
    // once that cache is gone lock() gives null, so a new cache at the same address is not
    // mistaken for it.
    if (converted.lock() == cache)
        return images;
    images.clear();
    const double scale = cache->scaleFactor > 0 ? cache->scaleFactor : 1.0;
    for (const auto& [name, entry] : cache->images) {
        const KWBitmap* bitmap = entry.bitmap.get();
        // A name with a missing or empty bitmap gets no entry, so lookups by name must cope with a
        // miss.
        if (!bitmap || bitmap->getWidth() <= 0 || bitmap->getHeight() <= 0)
            continue;
        auto image = std::make_shared<ui::Image>(bitmap->getWidth(), bitmap->getHeight(), scale);
        const auto* bytes = static_cast<const std::uint8_t*>(bitmap->getData());
        for (int y = 0; y < bitmap->getHeight(); ++y) {
            // Rows may be padded, so the step is the bitmap's own row length. At 30 pixels wide
            // with 128-byte rows, row 2 starts at byte 256, not 240.
            const std::uint8_t* from = bytes + static_cast<std::size_t>(y) * bitmap->getBytesPerRow();
            std::uint8_t* to = image->row(y);
            for (int x = 0; x < bitmap->getWidth(); ++x) {
                // White ink: whether the bitmap's colour is premultiplied or
                // not, full white with the ink's alpha is what it shows.
                const std::uint8_t alpha = from[4 * x + 3];
                to[4 * x + 0] = to[4 * x + 1] = to[4 * x + 2] = 255;
                to[4 * x + 3] = alpha;
            }
        }
        // The ink is a mask: menus draw it in their text colour.
        image->setTemplate(true);
        images.emplace(name, std::move(image));
    }
    converted = cache;
    return images;
}

namespace {

/// Whether a face opened, kept per name and size (main thread): the
/// installed fonts do not change while the process runs.
std::map<std::pair<KWString, double>, bool>& openedFaces()
{
    static std::map<std::pair<KWString, double>, bool> faces;
    return faces;
}

bool openFont(const KWString& postScriptName, double size);

} // namespace

// Failures are remembered as well as successes, so a face that did not open is not tried again.
// The size is part of the key: the same name at 12 and at 14 is checked twice.
bool canOpenFont(const KWString& postScriptName, double size)
{
    if (postScriptName.empty())
        return false;
    auto& faces = openedFaces();
    const auto key = std::make_pair(postScriptName, size);
    auto found = faces.find(key);
    if (found == faces.end())
        found = faces.emplace(key, openFont(postScriptName, size)).first;
    return found->second;
}

namespace {

bool openFont(const KWString& postScriptName, double size)
{
    // A face listed in the catalog is opened from its entry; other names fall back to a lookup by
    // name.
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(postScriptName);
    const std::shared_ptr<TSFont> font = face
                                             ? std::make_shared<TSFont>(TSFontLookup{TSFontMatch::kPostScriptName, *face}, size)
                                             : TSFont::fontWithName(postScriptName, size);
    // Having a font object is not enough: the face counts as opened only if its data is there and
    // available.
    const std::shared_ptr<TSFontData> data = font ? font->data() : nullptr;
    return data && data->isAvailable();
}

} // namespace

// A name the catalog does not know gives an empty string, and that answer is kept too.
std::string familyNameForFont(const KWString& postScriptName)
{
    static std::map<KWString, std::string> names;
    const auto found = names.find(postScriptName);
    if (found != names.end())
        return found->second;
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName(postScriptName);
    return names.emplace(postScriptName, face ? face->family.toUTF8() : std::string()).first->second;
}

} // namespace qvfontpopups
