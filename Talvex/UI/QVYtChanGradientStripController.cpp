/*
 * Builds small inspector rows and registers them by class name: a gradient strip, a percent
 * position that finds out what 100 % measures, and a 3D rotation reduced to one angle. The strip's
 * constructor loads a nib built in code, which fills the outlets, and then wires the views to the
 * channel and to itself; update() later derives the render mode from the gradient's children.
 * QVRegisterSmallChannelControllers makes the classes known and puts its own namer in front of the
 * one already set.
 */
#include <Talvex/UI/QVYtChanGradientStripController.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVAlignToBehavior.h>
#include <Talvex/CompositorObject/QV3DExtrusionProperties.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVGradientView.h>

#include <paneline/QVAnimStatusCell.h>
#include <paneline/QVControllerClasses.h>
#include <paneline/YNBuildContext.h>

#include <kernwell/KWRect.h>
#include <paramlink/QVChannelFolder.h>
#include <paramlink/QVChannelGradient.h>
#include <paramlink/QVChannelRotation3D.h>
#include <runtime/Log.h>
#include <ui/Menu.h>
#include <ui/NibRegistry.h>
#include <widgetry/WGPopUpButtonCell.h>

#include <cstdio>
#include <string>

namespace {

constexpr double kStripRowWidth = 300.0;
constexpr double kStripRowHeight = 46.0;

/// The strip's nibs: the gradient across the row, the presets button and
/// the indicator at its right end (no indicator in a HUD).
void stripRegisterNibs()
{
    for (const bool hud : {false, true}) {
        const std::string name = hud ? "ChannelGradientStripHUD" : "ChannelGradientStrip";
        // Names already registered are skipped, so the constructor and the registration function
        // can both call this, in either order and repeatedly.
        if (ui::NibRegistry::contains(name))
            continue;
        // The builder runs when a controller loads the nib, long after this loop has ended, so it
        // holds its own copy of hud.
        ui::NibRegistry::registerBuilder<QVYtChanGradientStripController>(
            name, [hud](QVYtChanGradientStripController& owner) {
                const double w = kStripRowWidth;
                auto view = std::make_shared<ui::View>(ui::Rect(0, 0, w, kStripRowHeight));
                // In the inspector the strip is 300 - 8 - 40 - 24 = 228 wide and ends at 236, the
                // presets button spans 238 to 258 and the indicator starts at 280. In a HUD the
                // strip is 264 wide and ends at 272, with the button from 274 to 294.
                const double right = hud ? 4 : 40;
                auto strip = std::make_shared<QVGradientView>(ui::Rect(8, 4, w - 8 - right - 24, kStripRowHeight - 8));
                auto presets = std::make_shared<QVLibraryPresetsButton>(ui::Rect(w - right - 22, 12, 20, 20));
                view->addSubview(strip);
                view->addSubview(presets);
                owner._pGradientView = strip;
                owner._pPresets = presets;
                // In a HUD _pAnim stays null, which is why later code tests it before use.
                if (!hud) {
                    auto anim = std::make_shared<QVAnimIndicator>(ui::Rect(w - 20, 12, 20, 20));
                    view->addSubview(anim);
                    owner._pAnim = anim;
                }
                owner.setView(view);
            });
    }
}

/// Equal channels holding the same stops (the channels' own comparison
/// looks at their sub-channels only).
bool stripSameGradient(const QVChannelBase* a, const QVChannelBase* b)
{
    // A null on either side counts as different, even when both are null.
    if (!a || !b || !a->equal(b))
        return false;
    const auto* ga = dynamic_cast<const QVChannelGradient*>(a);
    const auto* gb = dynamic_cast<const QVChannelGradient*>(b);
    // Two channels that are both no gradients pass on equal() alone; a gradient against another
    // kind of channel differs.
    if (!ga || !gb)
        return !ga && !gb;
    return ga->getColorStops() == gb->getColorStops() && ga->getOpacityStops() == gb->getOpacityStops();
}

KWString stripText(const char* key) { return QVLocalizedString(KWString(key)); }

} // namespace

// --- Gradient strip ----------------------------------------------------------------------

QVYtChanGradientStripController::QVYtChanGradientStripController(QVChannelBase* channel, YNBuildContext* context)
    : QVLibraryPresetViewCtlr(channel, context)
{
    stripRegisterNibs();
    const bool hud = context && context->isHUD();
    // Loading runs the builder on this object, so the outlets are filled from here on. After a
    // failed load they may be null, and the other methods test them for that reason.
    if (!ui::NibRegistry::load(hud ? "ChannelGradientStripHUD" : "ChannelGradientStrip", *this) || !_pGradientView) {
        rt::Log::error("Unable to load nib");
        return;
    }
    encloseViewInBox();
    setMinWidth(100);
    _pGradientView->setGradientChannel(channel);
    _pGradientView->setViewController(this);
    if (_pPresets) {
        _pPresets->setViewController(this);
        _pPresets->setSaveItemText(stripText("Save Gradient").toUTF8());
        _pPresets->setPresetType(kGradientPresetType);
        _pPresets->cell().setBordered(false);
    }
    if (_pAnim) {
        _pAnim->setCell(_pAnim->newCellWithChannel(channel, context));
        if (_pAnim->cell())
            _pAnim->cell()->setChannels(channel, {}, this);
    }
    // Comes last because it needs the strip and the indicator's cell in place.
    update();
}

QVYtChanGradientStripController::~QVYtChanGradientStripController()
{
    // The views are held by shared pointers and can outlive this row, so their way back to it is
    // cut here.
    if (_pPresets)
        _pPresets->setViewController(nullptr);
    if (_pGradientView)
        _pGradientView->setViewController(nullptr);
}

bool QVYtChanGradientStripController::isKindOfClass(const std::string& name) const
{
    return name == "QVYtChanGradientStripController" || name == "QVLibraryPresetViewCtlr" ||
           QVViewController::isKindOfClass(name);
}

bool QVYtChanGradientStripController::addOrResetAssociatedChannel(QVChannelBase* channel, bool isAdd, bool force)
{
    // The base goes first; when it refuses the channel, the strip keeps the gradient it shows.
    if (!QVViewController::addOrResetAssociatedChannel(channel, isAdd, force))
        return false;
    // A reset shows the channel without comparing. When adding, one mismatch is enough: for
    // selected gradients A, A and B the strip is handed null.
    QVChannelBase* shown = channel;
    if (isAdd) {
        // Selected gradients that differ show none (the list holds the
        // other selected channels, the row's own is pChan).
        for (QVChannelBase* other : pChanList)
            if (!stripSameGradient(other, pChan)) {
                shown = nullptr;
                break;
            }
    }
    if (_pGradientView)
        _pGradientView->setGradientChannel(shown);
    return true;
}

void QVYtChanGradientStripController::didTwiddle(bool open)
{
    // Folding the row hides the strip alone; the presets button and the indicator are left as they
    // are.
    if (_pGradientView)
        _pGradientView->setHidden(!open);
}

void QVYtChanGradientStripController::update()
{
    QVViewController::update();
    if (!pChan)
        return;
    int mode = 1;
    bool missing = true;
    if (auto* gradient = dynamic_cast<QVChannelGradient*>(pChan)) {
        const auto& children = gradient->getChildren();
        // An index past the end, or a child that is no folder, counts as not flagged. A gradient
        // without children therefore gets mode 1 and no log message.
        const auto hiddenFolder = [&](std::size_t i) {
            return i < children.size() && dynamic_cast<QVChannelFolder*>(children[i]) && children[i]->testFlag(0x2);
        };
        const bool a = hiddenFolder(0);
        const bool b = hiddenFolder(1);
        // First child flagged gives 3, second flagged gives 2, neither gives 1. With both flagged
        // the expression yields 3, but missing is then true and the mode goes back to 1 below.
        missing = a && b;
        mode = a ? 3 : b ? 2 : 1;
    }
    // Also reached for a channel that is no gradient, since missing starts out true. The row logs
    // it and still draws in mode 1.
    if (missing) {
        char message[256];
        std::snprintf(message, sizeof message, "File %s, line %d should not have been reached:\n\t",
                      "Talvex/UI/QVYtChanGradientStripController", __LINE__);
        rt::Log::error(std::string(message) + "missing case");
        mode = 1;
    }
    if (_pGradientView) {
        // The mode is set ahead of the strip's update() so that the refresh already works with it.
        _pGradientView->setRenderMode(mode);
        _pGradientView->update();
    }
    if (_pAnim && _pAnim->cell())
        _pAnim->cell()->updateState(this);
}

// --- Position in percent ----------------------------------------------------------------

bool QVYtChanPositionPercentCtlr::isKindOfClass(const std::string& name) const
{
    return name == "QVYtChanPositionPercentCtlr" || name == "QVChanPositionPercentController" ||
           QVChanPositionPercentController::isKindOfClass(name);
}

// An image node gives its own dimensions and an align-to behaviour the bounds of one of its
// objects. Any other object, or none, gives 100 by 100, which makes one percent one unit.
void QVYtChanPositionPercentCtlr::imageWidthAndHeight(float* width, float* height, const CMTime* time)
{
    QVChannelBase* channel = associatedChannel();
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    if (!width || !height)
        return;
    if (auto* image = dynamic_cast<QVImageNode*>(object)) {
        // A default render state is used here; the time passed in matters just for the align-to
        // case.
        image->getDimensions(width, height, QVRenderState());
        return;
    }
    if (auto* align = dynamic_cast<QVAlignToBehavior*>(object)) {
        // Another channel ID of the behaviour measures nothing, and width and height then keep
        // what the caller put in them, so the caller has to give them a value beforehand.
        QVTransformNode* measured = channel->getID() == 205   ? align->getSourceObject()
                                    : channel->getID() == 204 ? align->getTargetObject()
                                                              : nullptr;
        auto* element = dynamic_cast<QVElement*>(measured);
        if (!element)
            return;
        // The bounds as the behaviour measures them itself: its own
        // behaviours left out.
        QVRenderState state(time ? *time : kCMTimeZero);
        state.setIgnoreBehaviors(true);
        // Width and height start at -1, and those values reach the caller if the element leaves
        // the rectangle untouched.
        KWRect<double> bounds(0, 0, -1, -1);
        element->getImageBoundsWithEffectsAndCrop(&bounds, state);
        *width = float(bounds.width);
        *height = float(bounds.height);
        return;
    }
    *width = 100.0f;
    *height = 100.0f;
}

// --- Environment rotation ---------------------------------------------------------------

QVEnvironmentRotationController::QVEnvironmentRotationController(QVChannelBase* channel, YNBuildContext* context)
    : QVChanAngle3DController(channel, context)
{
    // The base constructor cannot reach this class's angleChannelFromChannel, so the choice of the
    // Y angle is made in this body.
    editOnlyAngle(angleChannelFromChannel(channel));
}

bool QVEnvironmentRotationController::isKindOfClass(const std::string& name) const
{
    return name == "QVEnvironmentRotationController" || name == "QVChanAngle3DController" ||
           QVChanAngle3DController::isKindOfClass(name);
}

QVChannelBase* QVEnvironmentRotationController::angleChannelFromChannel(QVChannelBase* channel)
{
    // A channel that is no 3D rotation, null included, comes back unchanged.
    auto* rotation = dynamic_cast<QVChannelRotation3D*>(channel);
    return rotation ? &rotation->getY() : channel;
}

// --- Registration -----------------------------------------------------------------------

void QVRegisterSmallChannelControllers()
{
    stripRegisterNibs();
    QVControllerClasses::registerClass("QVYtChanGradientStripController",
                                       [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                                           return std::make_unique<QVYtChanGradientStripController>(channel, context);
                                       });
    QVControllerClasses::registerClass("QVYtChanPositionPercentCtlr",
                                       [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                                           return std::make_unique<QVYtChanPositionPercentCtlr>(channel, context);
                                       });
    QVControllerClasses::registerClass("QVEnvironmentRotationController",
                                       [](QVChannelBase* channel, YNBuildContext* context) -> std::unique_ptr<QVViewController> {
                                           return std::make_unique<QVEnvironmentRotationController>(channel, context);
                                       });
    // The extrusion properties' environment rotation names its row.
    QVControllerClasses::setNamer([before = QVControllerClasses::namer()](const QVChannelBase* channel) -> std::string {
        // An ID by itself may occur in other folders, so the channel's type and ID, its parent's
        // ID and the type of the folder above that all have to match.
        const QVChannelFolder* folder = channel ? channel->getParent() : nullptr;
        if (dynamic_cast<const QVChannelRotation3D*>(channel) &&
            channel->getID() == QV3DExtrusionProperties::kEnvironmentRotationID && folder &&
            folder->getID() == QV3DExtrusionProperties::kEnvironmentFolderID &&
            dynamic_cast<const QV3DExtrusionProperties*>(folder->getParent()))
            return "QVEnvironmentRotationController";
        // The namer that was set before is captured ahead of the replacement and still answers for
        // other channels; without one the name is empty.
        return before ? before(channel) : std::string();
    });
}
