// The render-settings tab's view: its interface file, the controls' actions
// and what the pop-ups show (the rest of the class is in
// Talvex/Transcode/QVShareController.cpp).

#include <Talvex/Transcode/QVShareController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Application/QVUsageLogging.h>
#include <Talvex/CompositorObject/QVCamera.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVSceneSettings.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/Document/QVExportSettings.h>
#include <Talvex/Document/QVObjCDocument.h>
#include <Talvex/Transcode/QVShareManager.h>
#include <Talvex/UI/QVShareQualityController.h>

#include <widgetry/WGButton.h>
#include <widgetry/WGPopUpButton.h>
#include <widgetry/WGPopUpButtonCell.h>
#include <widgetry/WGTextField.h>

#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <runtime/Log.h>

namespace {

// Null when the document, its inner document or the scene is absent, so callers have one pointer
// to test.
QVScene* sceneOf(QVObjCDocument* document)
{
    return document && document->getDocument() ? document->getDocument()->getScene() : nullptr;
}

// The order matters: setUpColorSpacePopup uses an item's tag as an index into the list built from
// this table, so the entry at position n must be the spec whose tag is n.
constexpr QVShareColorSpec kTabSpecs[] = {3, 6, 7, -100};

} // namespace

namespace {

const char* const scKNib = "QVShareController";

std::string scText(const char* key) { return QVLocalizedString(key).toUTF8(); }

// One pop-up entry: the localisation key of its title and the number it carries. Menus read by tag
// do not depend on the order of their entries, but menus read by index do.
struct scItem {
    const char* key;
    std::int32_t tag;
};

// The modes of fields, motion blur, frame blending and the 3D switches, by
// index: on, off, as the canvas shows it.
constexpr scItem scKModes[] = {{"Share Render Mode On", 0}, {"Share Render Mode Off", 1},
                               {"Share Render Mode Canvas", 2}};
// Stored and selected by tag.
constexpr scItem scKResolutions[] = {{"Share Resolution Full", 0}, {"Share Resolution Half", 1},
                                     {"Share Resolution Quarter", 2}, {"Share Resolution Canvas", 3}};
// Stored and selected by position, so moving an entry would change which mode it sets.
constexpr scItem scKColors[] = {{"Share Color Mode Color", 0}, {"Share Color Mode Alpha", 1},
                                {"Share Color Mode Color And Alpha", 2}};
// The stored setting is first shown by position but written by tag, so each tag must equal its
// entry's position.
constexpr scItem scKColorSpaces[] = {{"Share Color Space Rec 709", 0}, {"Share Color Space Rec 2020", 1},
                                     {"Share Color Space sRGB", 2}, {"Share Color Space Project", 3}};
// The tags are quality levels, not positions: Best sits at index 3 but carries 10, so this menu
// has to be read and selected by tag.
constexpr scItem scKQualities[] = {{"Share Render Quality Draft", 0},  {"Share Render Quality Normal", 2},
                                   {"Share Render Quality High", 6},   {"Share Render Quality Best", 10},
                                   {"Share Render Quality Custom", 8}};
// Only the fixed entry; buildCameraList appends the scene's cameras behind it.
constexpr scItem scKCameras[] = {{"Share Camera Active", 0}};

// The array reference lets N be deduced from the table, so a table can grow without a separate
// count. The first item is selected so that the menu has a choice before any settings are copied
// in.
template <std::size_t N>
std::shared_ptr<WGPopUpButton> scPopUp(double y, const scItem (&items)[N])
{
    auto popUp = std::make_shared<WGPopUpButton>(ui::Rect(150, y, 200, 22));
    for (const scItem& i : items) {
        auto item = std::make_shared<ui::MenuItem>(scText(i.key), "");
        item->setTag(i.tag);
        popUp->addMenuItem(item);
    }
    popUp->selectItemAtIndex(0);
    return popUp;
}

std::shared_ptr<WGTextField> scLabel(const char* key, double y)
{
    auto field = std::make_shared<WGTextField>(ui::Rect(16, y + 2, 130, 20));
    field->setStringValue(scText(key));
    field->setEditable(false);
    return field;
}

// Gives -1 when there is no pop-up or no item at the selected index. The setters that read a tag
// store it only when it is zero or more, so -1 never reaches the settings.
long scSelectedTag(const WGPopUpButton* popUp)
{
    const ui::MenuItem* item = popUp ? popUp->itemAtIndex(popUp->indexOfSelectedItem()) : nullptr;
    return item ? item->tag() : -1;
}

int scSelectedIndex(const WGPopUpButton* popUp) { return popUp ? popUp->indexOfSelectedItem() : -1; }

// Picks the first item with this tag and reports whether there was one. On a miss the selection
// stays as it was, and the caller can choose a fallback.
bool scSelectTag(WGPopUpButton* popUp, long tag)
{
    if (!popUp)
        return false;
    for (int i = 0; i < popUp->numberOfItems(); ++i)
        if (const ui::MenuItem* item = popUp->itemAtIndex(i); item && item->tag() == tag) {
            popUp->selectItemAtIndex(i);
            return true;
        }
    return false;
}

// A position past the end leaves the selection alone: a stored mode of 3 is ignored by a menu of
// three entries.
void scSelectIndex(WGPopUpButton* popUp, std::uint32_t index)
{
    if (popUp && index < static_cast<std::uint32_t>(popUp->numberOfItems()))
        popUp->selectItemAtIndex(static_cast<int>(index));
}

// Serves as the builder behind the interface file's name: it lays out labels and controls, fills
// the controller's outlets and only then attaches the actions, when the controls all exist. Pop-up
// rows take 30 points and the check box 28, so the first three rows start at 14, 44 and 74, the
// check box at 104 and the quality row at 132.
void scBuild(QVShareController& owner)
{
    auto view = std::make_shared<ui::View>(ui::Rect(0, 0, 380, 436));
    double y = 14;
    // The pop-up argument is built before the body runs, with the same y the label then uses.
    // Advancing y last keeps both on one row.
    auto row = [&](const char* label, std::shared_ptr<WGPopUpButton>& outlet, auto popUp) {
        view->addSubview(scLabel(label, y));
        outlet = popUp;
        view->addSubview(outlet);
        y += 30;
    };
    row("Share Resolution Label", owner._resolutionPopUp, scPopUp(y, scKResolutions));
    row("Share Color Label", owner._colorPopUp, scPopUp(y, scKColors));
    row("Share Color Space Label", owner._colorSpacePopUp, scPopUp(y, scKColorSpaces));
    owner._premultiplyAlphaButton = std::make_shared<WGButton>(ui::Rect(150, y, 200, 20));
    owner._premultiplyAlphaButton->setButtonType(WGButton::Type::checkBox);
    owner._premultiplyAlphaButton->setTitle(scText("Share Premultiply Alpha"));
    view->addSubview(owner._premultiplyAlphaButton);
    y += 28;
    row("Share Render Quality Label", owner._renderQualityPopUp, scPopUp(y, scKQualities));
    row("Share Fields Label", owner._fieldsPopUp, scPopUp(y, scKModes));
    row("Share Motion Blur Label", owner._motionBlurPopUp, scPopUp(y, scKModes));
    row("Share Frame Blending Label", owner._frameBlendingPopUp, scPopUp(y, scKModes));
    row("Share Camera Label", owner._cameraPopUp, scPopUp(y, scKCameras));
    row("Share Lighting Label", owner._lightingPopUp, scPopUp(y, scKModes));
    row("Share Shadows Label", owner._shadowsPopUp, scPopUp(y, scKModes));
    row("Share Reflections Label", owner._reflectionsPopUp, scPopUp(y, scKModes));
    row("Share Depth Of Field Label", owner._depthOfFieldPopUp, scPopUp(y, scKModes));
    owner._view = view;

    // The actions capture a plain pointer that does not keep the controller alive, so the controls
    // must not fire after it is gone.
    QVShareController* self = &owner;
    owner._resolutionPopUp->setAction([self](WGPopUpButton&) { self->setResolution(); });
    owner._colorPopUp->setAction([self](WGPopUpButton&) { self->setColor(); });
    owner._colorSpacePopUp->setAction([self](WGPopUpButton&) { self->setColorSpace(); });
    owner._premultiplyAlphaButton->setAction([self](WGButton&) { self->setPremultiplyAlpha(); });
    // The custom entry opens a dialog, so it is singled out here before setRenderQuality could
    // store its tag as an ordinary level.
    owner._renderQualityPopUp->setAction([self](WGPopUpButton& popUp) {
        if (scSelectedTag(&popUp) == kQVExportQualityCustom)
            self->setCustomRenderQuality();
        else
            self->setRenderQuality();
    });
    owner._fieldsPopUp->setAction([self](WGPopUpButton&) { self->setFields(); });
    owner._motionBlurPopUp->setAction([self](WGPopUpButton&) { self->setMotionBlur(); });
    owner._frameBlendingPopUp->setAction([self](WGPopUpButton&) { self->setFrameBlending(); });
    owner._cameraPopUp->setAction([self](WGPopUpButton&) { self->setCamera(); });
    owner._lightingPopUp->setAction([self](WGPopUpButton&) { self->setLighting(); });
    owner._shadowsPopUp->setAction([self](WGPopUpButton&) { self->setShadows(); });
    owner._reflectionsPopUp->setAction([self](WGPopUpButton&) { self->setReflections(); });
    owner._depthOfFieldPopUp->setAction([self](WGPopUpButton&) { self->setDepthOfField(); });
}

} // namespace

ui::View* QVShareController::view()
{
    // The flag is set before the attempt, so a failed load is logged once and not repeated; later
    // calls return whatever _view holds.
    if (!_loaded) {
        _loaded = true;
        // The registry is shared by name, so a second controller finds the builder already there
        // and does not register it again.
        if (!ui::NibRegistry::contains(scKNib))
            ui::NibRegistry::registerBuilder<QVShareController>(scKNib, scBuild);
        if (ui::NibRegistry::load(scKNib, *this) && _view)
            awakeFromNib();
        else
            rt::Log::error(std::string("Unable to load nib ") + scKNib);
    }
    return _view.get();
}

void QVShareController::awakeFromNib()
{
    // The cameras must be in the menu before the stored camera is looked up by tag below, or a
    // scene camera would not be found.
    buildCameraList();
    if (QVExportSettings* s = _tmpSettings) {
        scSelectTag(_resolutionPopUp.get(), s->getResolutionMode());
        scSelectIndex(_colorPopUp.get(), s->getColorMode());
        scSelectIndex(_colorSpacePopUp.get(), s->getColorSpaceUserSetting());
        if (_premultiplyAlphaButton)
            _premultiplyAlphaButton->setState(s->getPremultiplyAlpha() ? WGButton::kOnState : WGButton::kOffState);
        _updateCustomQualityFromExportSettings();
        scSelectIndex(_fieldsPopUp.get(), s->getFieldRenderingMode());
        scSelectIndex(_motionBlurPopUp.get(), s->getMotionBlurMode());
        scSelectIndex(_frameBlendingPopUp.get(), s->getFrameBlendingMode());
        scSelectTag(_cameraPopUp.get(), s->getCamera());
        scSelectIndex(_lightingPopUp.get(), s->getLightingMode());
        scSelectIndex(_shadowsPopUp.get(), s->getShadowsMode());
        scSelectIndex(_reflectionsPopUp.get(), s->getReflectionsMode());
        scSelectIndex(_depthOfFieldPopUp.get(), s->getDepthOfFieldMode());
    }
    // These run last because they may override what was just selected: the first settles the
    // colour space again and writes it to the settings, the second may force the depth of field
    // menu to Off.
    setUpColorSpacePopup();
    setUpDepthOfField();
}

void QVShareController::setUpDepthOfField()
{
    QVScene* scene = sceneOf(_objCDoc);
    if (!scene || !_depthOfFieldPopUp || scene->isDepthOfFieldSupported())
        return;
    // Index 1 is the Off entry of scKModes. The menu shows Off and is disabled, while the mode
    // held in the settings is not written here.
    _depthOfFieldPopUp->selectItemAtIndex(1);
    _depthOfFieldPopUp->cell().setEnabled(false);
}

// Works out which quality entry describes the settings. Best is recognised from the render quality
// itself; otherwise the text quality proposes a level, which counts only if the other switches
// agree with it.
void QVShareController::_updateCustomQualityFromExportSettings()
{
    if (!_tmpSettings || !_renderQualityPopUp)
        return;
    if (_tmpSettings->getRenderQuality() == kQVExportQualityBest) {
        scSelectTag(_renderQualityPopUp.get(), kQVExportQualityBest);
        return;
    }
    const std::int32_t t = _tmpSettings->getTextRenderQuality();
    // A level implies its three switches: 0 has them all off, 2 has only shape antialiasing on, 6
    // has all three on. With t = 2 and high quality resampling also on, the first comparison fails
    // and the menu shows custom.
    const bool level = _tmpSettings->getUseHighQualityResampling() == (t == 6) &&
                       _tmpSettings->getUseShapeAntialiasing() == (t != 0) &&
                       _tmpSettings->getUse3DIntersectionAntialiasing() == (t == 6);
    // A level the pop-up does not list shows as custom.
    if (!level || !scSelectTag(_renderQualityPopUp.get(), t))
        scSelectTag(_renderQualityPopUp.get(), kQVExportQualityCustom);
}

// --- The panel ----------------------------------------------------------------------------------

void QVShareController::setResolution()
{
    if (_tmpSettings && scSelectedTag(_resolutionPopUp.get()) >= 0)
        _tmpSettings->setResolutionMode(static_cast<std::uint32_t>(scSelectedTag(_resolutionPopUp.get())));
}

void QVShareController::setColor()
{
    const int index = scSelectedIndex(_colorPopUp.get());
    if (_tmpSettings && index >= 0)
        _tmpSettings->setColorMode(static_cast<std::uint32_t>(index));
    // Logged whether or not anything was stored, so the index can be -1 here.
    QVMsgTracerLogShareRenderSettings("Color", index);
}

void QVShareController::setColorSpace()
{
    const long tag = scSelectedTag(_colorSpacePopUp.get());
    if (_tmpSettings && tag >= 0) {
        // The choice is stored both as the colour space in effect and as the user's own setting.
        // setUpColorSpacePopup may replace the first with one that is allowed, but it starts from
        // the second, so the user's pick is not lost.
        _tmpSettings->setColorSpace(static_cast<std::uint32_t>(tag));
        _tmpSettings->setColorSpaceUserSetting(static_cast<std::uint32_t>(tag));
        // The preview is redrawn only after the new colour space is stored, and only if a panel
        // with a manager is attached.
        if (QVShareManager* manager = _baseExportPanel ? _baseExportPanel->delegate() : nullptr)
            manager->redrawPreview();
    }
    QVMsgTracerLogShareRenderSettings("Color Space", scSelectedIndex(_colorSpacePopUp.get()));
}

void QVShareController::setPremultiplyAlpha()
{
    // A missing button counts as off.
    const bool on = _premultiplyAlphaButton && _premultiplyAlphaButton->state() == WGButton::kOnState;
    if (_tmpSettings)
        _tmpSettings->setPremultiplyAlpha(on);
    QVMsgTracerLogShareRenderSettings("Premultiply Alpha", _premultiplyAlphaButton ? _premultiplyAlphaButton->state() : 0);
}

void QVShareController::setRenderQuality()
{
    const long tag = scSelectedTag(_renderQualityPopUp.get());
    if (_tmpSettings && tag >= 0)
        _tmpSettings->setRenderQuality(static_cast<QVExportQuality>(tag));
    QVMsgTracerLogShareRenderSettings("Render Quality", static_cast<int>(tag));
}

// The menu already stands on the custom item when this runs. The refresh after the dialog can
// therefore move it back to a listed level if the settings match one.
void QVShareController::setCustomRenderQuality()
{
    if (_tmpSettings) {
        QVShareQualityController dialog(_tmpSettings);
        dialog.openDialog(_objCDoc ? _objCDoc->getDocument() : nullptr);
    }
    // Whatever the dialog's answer, the item shows what the settings are now.
    _updateCustomQualityFromExportSettings();
    QVMsgTracerLogShareRenderSettings("Custom Render Quality", 0);
}

namespace {

// Shared by the menus whose stored mode is the item's position. Set is a pointer to a
// QVExportSettings setter, called only when there are settings and a selection; the index is
// logged either way. Choosing the third entry of the Fields menu, for example, calls
// setFieldRenderingMode(2).
template <class Set>
void scByIndex(QVExportSettings* settings, const WGPopUpButton* popUp, Set set, const char* logName)
{
    const int index = scSelectedIndex(popUp);
    if (settings && index >= 0)
        (settings->*set)(static_cast<std::uint32_t>(index));
    QVMsgTracerLogShareRenderSettings(logName, index);
}

} // namespace

void QVShareController::setFields()
{
    scByIndex(_tmpSettings, _fieldsPopUp.get(), &QVExportSettings::setFieldRenderingMode, "Fields");
}

void QVShareController::setMotionBlur()
{
    scByIndex(_tmpSettings, _motionBlurPopUp.get(), &QVExportSettings::setMotionBlurMode, "Motion Blur");
}

void QVShareController::setFrameBlending()
{
    scByIndex(_tmpSettings, _frameBlendingPopUp.get(), &QVExportSettings::setFrameBlendingMode, "Frame Blending");
}

void QVShareController::setCamera()
{
    // The tag is 0 for the active camera and otherwise the number buildCameraList gave the item,
    // which for a scene camera is its instance ID. The settings thus name a camera independently
    // of its place in the menu.
    const long tag = scSelectedTag(_cameraPopUp.get());
    if (_tmpSettings && tag >= 0)
        _tmpSettings->setCamera(static_cast<std::uint32_t>(tag));
    QVMsgTracerLogShareRenderSettings("Camera", static_cast<int>(tag));
}

void QVShareController::setLighting()
{
    scByIndex(_tmpSettings, _lightingPopUp.get(), &QVExportSettings::setLightingMode, "Lighting");
}

void QVShareController::setShadows()
{
    scByIndex(_tmpSettings, _shadowsPopUp.get(), &QVExportSettings::setShadowsMode, "Shadows");
}

void QVShareController::setReflections()
{
    scByIndex(_tmpSettings, _reflectionsPopUp.get(), &QVExportSettings::setReflectionsMode, "Reflections");
}

void QVShareController::setDepthOfField()
{
    scByIndex(_tmpSettings, _depthOfFieldPopUp.get(), &QVExportSettings::setDepthOfFieldMode, "Depth of Field");
}

// Returns the cameras it found, without the fixed active entry, and adds them to the pop-up if
// there is one. Without a scene the list is empty, but the removal of earlier cameras has already
// taken place.
std::vector<QVShareController::Item> QVShareController::buildCameraList()
{
    std::vector<Item> items;
    if (_cameraPopUp && _cameraPopUp->menu()) {
        // Cameras of an earlier build go first.
        std::shared_ptr<ui::Menu> menu = _cameraPopUp->menu();
        // Counting down keeps the remaining indices valid, since removing item 3 shifts only the
        // items after it. The tag test spares the active entry, whose tag is 0.
        for (std::size_t i = menu->items().size(); i-- > 0;)
            if (menu->items()[i]->tag() >= 10000)
                menu->removeItemAt(i);
        _cameraPopUp->setMenu(menu);
    }
    QVScene* scene = sceneOf(_objCDoc);
    if (!scene)
        return items;
    for (auto it = scene->begin_t<QVCamera>(); it != scene->end_t<QVCamera>(); ++it)
        if (QVCamera* camera = *it)
            items.push_back({camera->getName().toUTF8(), static_cast<std::int32_t>(camera->getInstanceID()), true});
    const bool is360 = scene->getSettings().is360Project();
    // A 360 project gets an extra entry with tag 9 and no choice of camera. The setting is written
    // here, so it holds even when there is no pop-up yet.
    if (is360) {
        items.push_back({QVLocalizedString("360 Camera Name").toUTF8(), 9, true});
        _cameraPopUpEnabled = false;
        if (_tmpSettings)
            _tmpSettings->setCamera(9);
    }
    if (_cameraPopUp) {
        for (const Item& i : items) {
            auto item = std::make_shared<ui::MenuItem>(i.title, "");
            item->setTag(i.tag);
            _cameraPopUp->addMenuItem(item);
        }
        // This has to follow the loop, because the item with tag 9 must be in the menu before it
        // can be selected.
        if (is360) {
            scSelectTag(_cameraPopUp.get(), 9);
            _cameraPopUp->cell().setEnabled(false);
        }
    }
    return items;
}

QVShareController::Item QVShareController::setUpOneColorSpacePopupItem(QVShareColorSpec spec,
                                                                      const std::set<QVShareColorSpec>& specs)
{
    // Indexed by tag, so the order must match the tags in scKColorSpaces. These titles go only
    // into the returned item; the menu keeps its localised ones.
    static const char* const kTitles[] = {"Rec. 709", "Rec. 2020", "sRGB", "Project Color Space"};
    const std::int32_t tag = itemTagForColorSpec(spec);
    // An empty set means no restriction and enables every spec. A spec with a negative tag gets an
    // empty title rather than an index outside the table.
    const Item item{tag >= 0 ? kTitles[tag] : "", tag, specs.empty() || specs.count(spec) != 0};
    if (_colorSpacePopUp)
        for (int i = 0; i < _colorSpacePopUp->numberOfItems(); ++i)
            if (ui::MenuItem* shown = _colorSpacePopUp->itemAtIndex(i); shown && shown->tag() == tag)
                shown->setEnabled(item.enabled);
    return item;
}

// Enables the menu entries the given specs allow, then settles which colour space is in effect and
// shows it. The returned items follow the order of kTabSpecs.
std::vector<QVShareController::Item> QVShareController::setUpColorSpacePopup(const std::set<QVShareColorSpec>& specs)
{
    std::vector<Item> items;
    for (const QVShareColorSpec spec : kTabSpecs)
        items.push_back(setUpOneColorSpacePopupItem(spec, specs));
    // The range is tested before indexing because the tag may come straight from the stored user
    // setting.
    auto enabled = [&](std::int32_t tag) { return tag >= 0 && tag < 4 && items[std::size_t(tag)].enabled; };
    std::int32_t a = _tmpSettings ? static_cast<std::int32_t>(_tmpSettings->getColorSpaceUserSetting()) : 0;
    // With no restriction the user's setting stands. Otherwise the order of preference is that
    // setting, the project's space (3), Rec. 709 (0), then the first enabled entry. If only tag 2
    // is allowed and the user chose 1, then 1, 3 and 0 are refused in turn and the loop gives 2.
    // Should nothing be enabled, 0 remains.
    if (!specs.empty() && !enabled(a)) {
        if (enabled(3)) {
            a = 3;
        } else if (enabled(0)) {
            a = 0;
        } else {
            a = 0;
            for (const Item& item : items)
                if (item.enabled) {
                    a = item.tag;
                    break;
                }
        }
    }
    _selectedColorSpaceTag = a;
    scSelectTag(_colorSpacePopUp.get(), a);
    // Only the colour space in effect is written. The user's setting stays untouched, so a later
    // call with a wider set can return to it.
    if (_tmpSettings)
        _tmpSettings->setColorSpace(static_cast<std::uint32_t>(a));
    return items;
}
