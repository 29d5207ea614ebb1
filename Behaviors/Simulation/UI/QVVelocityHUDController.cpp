/*
 * Runs a panel that shows and edits one velocity for a whole selection of throw or wind
 * behaviours, in 2D or 3D. The base class owns the controls and the flow between them, while the
 * two subclasses keep the behaviour lists and do the actual reading and writing through small
 * hooks such as subGetVelocity and subSetVelocity. A speed edit runs from the slider through
 * setVelocity into the hooks and ends in a document notification; in the other direction, notify
 * reads the behaviours again and refreshes the controls. The range lives both in the behaviours
 * and in the user defaults, and loadView turns to the defaults when the behaviours give 0. The
 * controls exist only after loadView has built the interface, hence the null checks throughout.
 */
#include <Behaviors/Simulation/UI/QVVelocityHUDController.h>

#include <Behaviors/Simulation/QVThrowBehavior.h>
#include <Behaviors/Simulation/QVWindBehavior.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/Document/QVDocument.h>
#include <Talvex/RenderEngine/QVRenderManager.h>
#include <Talvex/UI/QVHUDManager.h>

#include <paramlink/QVChannel3D.h>
#include <paramlink/QVChannelDouble.h>
#include <paramlink/QVChannelEnum.h>

#include <runtime/Log.h>
#include <runtime/UserDefaults.h>

#include <ui/NibRegistry.h>
#include <ui/View.h>

#include <widgetry/WGColor.h>
#include <widgetry/WGFont.h>
#include <widgetry/WGSegmentedControl.h>
#include <widgetry/WGSlider.h>
#include <widgetry/WGTextField.h>

#include <cmath>

namespace {

/// Lengths within this of zero give the speed slider no direction.
constexpr double velocityHUDNoLength = 1e-7;

// Samples the three component channels at the same time t, so the vector belongs to one moment of
// an animated velocity.
KWVector3<double> velocityHUDChannelValue(const QVChannel3D& channel, const CMTime& t)
{
    return KWVector3<double>(channel.getX().getValueAsDouble(t), channel.getY().getValueAsDouble(t),
                             channel.getZ().getValueAsDouble(t));
}

/// The velocity all behaviours share: the first one's, or the zero vector
/// at the first that differs in a component.
template <class Behavior, class Read>
KWVector3<double> velocityHUDShared(const std::vector<Behavior*>& behaviors, Read read)
{
    KWVector3<double> v;
    // The first behaviour sets the reference and the later ones are compared with it. An empty
    // list never enters the loop and returns the default vector.
    bool first = true;
    for (Behavior* behavior : behaviors) {
        const KWVector3<double> w = read(behavior);
        if (first) {
            v = w;
            first = false;
        } else if (w.x != v.x || w.y != v.y || w.z != v.z) {
            // The comparison is exact, without tolerance: (3, 0, 0) and (3, 0, 1) already count as
            // different. The caller gets a zero vector and cannot tell it from a velocity that is
            // really zero.
            return KWVector3<double>();
        }
    }
    return v;
}

std::shared_ptr<WGTextField> velocityHUDLabel(const ui::Rect& frame, ui::TextAlignment alignment)
{
    auto field = std::make_shared<WGTextField>(frame);
    field->setEditable(false);
    field->setHUDLook(true);
    field->setAlignment(alignment);
    field->setFont(WGFont::systemFontOfSize(WGFont::smallSystemFontSize()));
    return field;
}

} // namespace

// --- QVVelocityHUDController -------------------------------------------------

QVVelocityHUDController::QVVelocityHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVHUDController(objects)
{
}

// This runs after the subclass part, with its behaviour list, is already gone. The controls are
// held by shared pointers and may outlive the controller, so every way back into it is cut here.
// The pointers are null if the interface was never built.
QVVelocityHUDController::~QVVelocityHUDController()
{
    if (_pVelocityView)
        _pVelocityView->setController(nullptr);
    // The controls' actions call back into the controller.
    if (_pMaxSlider)
        _pMaxSlider->setAction(nullptr);
    // This slider has three callbacks that hold a reference to the controller: the action, and the
    // press and release handlers that open and close the undo step.
    if (_pSpeedSlider) {
        _pSpeedSlider->setAction(nullptr);
        _pSpeedSlider->setTrackingActions(nullptr, nullptr);
    }
    if (_pDimMode)
        _pDimMode->setAction(nullptr);
}

// The builder is registered under the nib name once; loadView calls this each time, and the check
// makes repeated calls harmless to an existing entry.
void QVVelocityHUDController::registerInterface()
{
    if (!ui::NibRegistry::contains(kNibName))
        ui::NibRegistry::registerBuilder<QVVelocityHUDController>(kNibName, &QVVelocityHUDController::buildInterface);
}

// Fills the owner's control pointers in place of a nib file. The callbacks capture the owner by
// reference, which is why the destructor has to clear them.
void QVVelocityHUDController::buildInterface(QVVelocityHUDController& owner)
{
    // Top to bottom (the view is flipped): the 2D/3D switch, the dial, the
    // two lines of explanation, and the row of the range or the speed slider
    // (the two share the row: one is shown at a time).
    const double width = 300 - 2 * QVHUDManager::horizontalMargin() - 4;
    // A dial of radius 100 points: at range 100 one point is one unit.
    constexpr double kDial = 208;
    constexpr double kSegment = 40;
    owner._pNibView = std::make_shared<ui::View>(ui::Rect(0, 0, width, 306));

    // Rounding the centred x down keeps the switch on whole points when the remaining width is
    // odd.
    owner._pDimMode = std::make_shared<WGSegmentedControl>(2, ui::Rect(std::floor((width - 2 * kSegment) / 2), 4,
                                                                        2 * kSegment, 20));
    owner._pDimMode->setTrackingMode(WGSegmentedControl::kSelectOne);
    for (int i = 0; i < 2; ++i) {
        owner._pDimMode->segment(i).width = kSegment;
        owner._pDimMode->segment(i).tag = i;
    }
    owner._pDimMode->setLabel(QVLocalizedUTF8("Velocity HUD 2D"), 0);
    owner._pDimMode->setLabel(QVLocalizedUTF8("Velocity HUD 3D"), 1);
    owner._pDimMode->setSelected(true, 0);
    // Selecting segment 0 above is only a starting state; loadView selects again from what the
    // behaviours store.
    owner._pDimMode->setAction([&owner](WGSegmentedControl& sender) { owner.setMode(sender); });

    // The 208 point frame leaves 4 points round a dial of radius 100. It ends at y 236 (28 + 208),
    // 4 points above the first text line.
    owner._pVelocityView = std::make_shared<QVVelocityView>(ui::Rect(std::floor((width - kDial) / 2), 28, kDial, kDial));

    owner._pDesc1TF = velocityHUDLabel(ui::Rect(0, 240, width, 16), ui::TextAlignment::centre);
    owner._pDesc2TF = velocityHUDLabel(ui::Rect(0, 256, width, 16), ui::TextAlignment::centre);

    const ui::Rect labelFrame(4, 282, 64, 16);
    // The slider starts 4 points after the label ends at x 68, and stops 4 points short of the
    // right edge: 72 + (width - 76) = width - 4.
    const ui::Rect sliderFrame(72, 280, width - 76, 20);
    owner._pZoomTF = velocityHUDLabel(labelFrame, ui::TextAlignment::right);
    owner._pZoomTF->setStringValue(QVLocalizedUTF8("Velocity HUD Range"));
    owner._pSpeedTF = velocityHUDLabel(labelFrame, ui::TextAlignment::right);
    owner._pSpeedTF->setStringValue(QVLocalizedUTF8("Velocity HUD Speed"));

    owner._pMaxSlider = std::make_shared<WGSlider>(sliderFrame);
    owner._pMaxSlider->setRange(kMinScale, kMaxScale);
    owner._pMaxSlider->setContinuous(true);
    owner._pMaxSlider->setAction([&owner](WGSlider& sender) { owner.setScale(sender); });
    owner._pSpeedSlider = std::make_shared<WGSlider>(sliderFrame);
    owner._pSpeedSlider->setRange(0, kMaxSpeed);
    owner._pSpeedSlider->setContinuous(true);
    owner._pSpeedSlider->setAction([&owner](WGSlider& sender) { owner.set3DSpeed(sender); });
    // A drag of the speed slider is one change: the change of each of its
    // moves nests in the one the press opens.
    owner._pSpeedSlider->setTrackingActions([&owner](WGSlider&) { owner.beginChanges(); },
                                            [&owner](WGSlider&) { owner.endChanges(); });

    for (const std::shared_ptr<ui::View>& v :
         {std::static_pointer_cast<ui::View>(owner._pDimMode), std::static_pointer_cast<ui::View>(owner._pVelocityView),
          std::static_pointer_cast<ui::View>(owner._pDesc1TF), std::static_pointer_cast<ui::View>(owner._pDesc2TF),
          std::static_pointer_cast<ui::View>(owner._pZoomTF), std::static_pointer_cast<ui::View>(owner._pSpeedTF),
          std::static_pointer_cast<ui::View>(owner._pMaxSlider),
          std::static_pointer_cast<ui::View>(owner._pSpeedSlider)})
        owner._pNibView->addSubview(v);
}

// Without a scene there is no playhead to ask, so callers get a value-initialised time.
CMTime QVVelocityHUDController::currentTime() const
{
    QVScene* s = scene();
    return s ? s->getCurrentTime() : CMTime{};
}

KWVector3<double> QVVelocityHUDController::commonVelocity() const
{
    KWVector3<double> v;
    subGetVelocity(v, currentTime());
    return v;
}

// Limits only the upper end: with a slider maximum of 500, a length of 620 becomes 500 and 80
// stays 80. Without a slider the value passes unchanged.
double QVVelocityHUDController::valueInSpeedSlider(double value) const
{
    if (_pSpeedSlider && value > _pSpeedSlider->maxValue())
        return _pSpeedSlider->maxValue();
    return value;
}

// The answer comes from the switch, not from the behaviours, and is false while there is no
// switch.
bool QVVelocityHUDController::getIs2D() const { return _pDimMode && _pDimMode->isSelectedForSegment(0); }

// The two label and slider pairs have the same frames, so one pair must be hidden whenever the
// other is shown, or they would overlap.
void QVVelocityHUDController::showControlsFor3D(bool is3D)
{
    if (_pSpeedSlider)
        _pSpeedSlider->setHidden(!is3D);
    if (_pSpeedTF)
        _pSpeedTF->setHidden(!is3D);
    if (_pMaxSlider)
        _pMaxSlider->setHidden(is3D);
    if (_pZoomTF)
        _pZoomTF->setHidden(is3D);
}

// The texts depend on getIs2D, so this has to come after the switch has been set to the new mode.
void QVVelocityHUDController::fillDescriptions()
{
    if (_pDesc1TF)
        _pDesc1TF->setStringValue(descriptionString1());
    if (_pDesc2TF)
        _pDesc2TF->setStringValue(descriptionString2());
}

// A null preference key means the range is not remembered. The value is narrowed to float on the
// way.
void QVVelocityHUDController::storeScale(double scale)
{
    if (const char* key = scalePrefKey())
        rt::UserDefaults::standard().setFloat(key, static_cast<float>(scale));
}

std::shared_ptr<ui::View> QVVelocityHUDController::loadView()
{
    registerInterface();
    // A failed load is only logged and the method goes on, so the steps below check each control
    // before using it.
    if (!ui::NibRegistry::load(kNibName, *this) || !_pNibView)
        rt::Log::error("Unable to load nib");

    if (_pVelocityView) {
        _pVelocityView->setController(this);
        _pVelocityView->set3D(false);
    }
    encloseInCenteringView();

    for (WGTextField* field : {_pDesc1TF.get(), _pDesc2TF.get(), _pZoomTF.get(), _pSpeedTF.get()})
        if (field)
            field->setTextColor(WGColor::controlTextHUDColor());

    double scale = valueScale();
    // 0 stands for no range yet, and is also what an empty selection returns. The remembered range
    // is then taken and written to the behaviours, so that they and the panel agree from the
    // start.
    if (scale == 0) {
        const char* key = scalePrefKey();
        scale = key ? rt::UserDefaults::standard().floatForKey(key) : 0;
        setValueScale(scale);
    }

    const KWVector3<double> v = commonVelocity();
    // Only the slider value is capped; the dial is given the full velocity v.
    const double speed = valueInSpeedSlider(v.length());
    if (dimensionType()) {
        if (_pSpeedSlider)
            _pSpeedSlider->setDoubleValue(speed);
        if (_pDimMode) {
            _pDimMode->setSelected(false, 0);
            _pDimMode->setSelected(true, 1);
        }
        showControlsFor3D(true);
        if (_pVelocityView) {
            // The dial reports its switch as a change of its own, of its
            // still empty velocity. Showing the HUD is no edit: the switch
            // is not heard, so the behaviours are neither written nor given
            // an undo step, and nothing needs restoring afterwards.
            _pVelocityView->setController(nullptr);
            _pVelocityView->set3D(true);
            _pVelocityView->setController(this);
            // The velocity is handed over only after the switch to 3D, because the dial is still
            // empty until then.
            _pVelocityView->setVelocity(&v);
        }
    } else {
        if (_pDimMode) {
            _pDimMode->setSelected(true, 0);
            _pDimMode->setSelected(false, 1);
        }
        showControlsFor3D(false);
        if (_pVelocityView) {
            _pVelocityView->setVelocity(&v);
            _pVelocityView->set3D(false);
        }
    }

    if (_pVelocityView)
        _pVelocityView->setMaxValue(scale);
    if (_pMaxSlider)
        _pMaxSlider->setDoubleValue(scale);
    fillDescriptions();
    return _pNibView;
}

void QVVelocityHUDController::notify(std::uint32_t flags)
{
    // The mask lets through bits 0 to 3 and bit 5. Both values that setVelocity posts, 4 and 8,
    // pass it; 0x10 alone does not.
    if ((flags & 0x2f) && _pVelocityView) {
        const KWVector3<double> v = commonVelocity();
        const double s = valueInSpeedSlider(v.length());
        if (_pSpeedSlider)
            _pSpeedSlider->setDoubleValue(s);
        // The range grows to fit but is never reduced here. With a range of 100 and a speed of
        // 150, the slider, the preference, the behaviours and the dial's maximum all move up; a
        // later speed of 20 leaves them there.
        if (_pMaxSlider && s > _pMaxSlider->doubleValue()) {
            _pMaxSlider->setDoubleValue(s);
            storeScale(s);
            setValueScale(s);
            _pVelocityView->setMaxValue(_pMaxSlider->doubleValue());
        }
        _pVelocityView->setVelocity(&v);
    }
    // The base class is told of every pass, including those the mask above leaves out.
    QVHUDController::notify(flags);
}

void QVVelocityHUDController::setVelocity(const KWVector3<double>* velocity, bool isOnce)
{
    if (!velocity)
        return;
    QVScene* s = scene();
    // Renders are aborted before anything is read or written, so this happens even when the
    // velocity turns out to be unchanged.
    if (s)
        if (QVRenderManager* renders = s->getRenderManager())
            renders->abort(false);
    const CMTime t = currentTime();
    KWVector3<double> current;
    subGetVelocity(current, t);
    // A velocity equal to the shared one in all three components stops here, with no write and no
    // notification.
    if (velocity->x == current.x && velocity->y == current.y && velocity->z == current.z)
        return;
    subSetVelocity(*velocity, t);
    // The flag tells the document which kind of change this was: 8 for a single one, as set3DSpeed
    // reports, and 4 otherwise.
    if (_pDocument)
        _pDocument->postNotification(isOnce ? 8 : 4);
}

// Opens a capture of modified channels, named with the localised undo text or left unnamed when
// there is no key. Each call needs a matching endChanges.
void QVVelocityHUDController::beginChanges()
{
    if (QVScene* s = scene()) {
        const char* key = getUndoCString();
        s->startCaptureModifiedChannels(key ? QVLocalizedString(KWString(key)) : KWString());
    }
}

void QVVelocityHUDController::endChanges()
{
    if (QVScene* s = scene())
        s->endCaptureModifiedChannels();
}

void QVVelocityHUDController::setScale(WGSlider& sender)
{
    const double s = sender.doubleValue();
    if (_pVelocityView) {
        _pVelocityView->setMaxValue(s);
        // A speed above the new range is pulled down to it. If the range goes to 50 while the
        // dial's speed is 80, the speed slider and the dial both go to 50.
        if (_pVelocityView->threeDSpeed() > s) {
            if (_pSpeedSlider)
                _pSpeedSlider->setDoubleValue(s);
            _pVelocityView->setVelocityFromSpeed(s);
        }
    }
    // The range is kept as the preference for later panels and in the behaviours themselves, where
    // valueScale finds it next time.
    storeScale(s);
    setValueScale(s);
}

// Keeps the direction and replaces the length. For (3, 4, 0) and a slider at 20, the length 5
// gives (0.6, 0.8, 0) and the result is (12, 16, 0).
void QVVelocityHUDController::set3DSpeed(WGSlider& sender)
{
    const double s = sender.doubleValue();
    KWVector3<double> v = commonVelocity();
    const double length = v.length();
    // A zero vector has no direction and dividing by its length would give NaN, so it is left as
    // it is and stays zero after the multiplication.
    if (!(-velocityHUDNoLength <= length && length <= velocityHUDNoLength))
        v /= length;
    v *= s;
    // This pair nests inside the one opened by a drag; when the action comes without a drag, it
    // forms the undo step by itself.
    beginChanges();
    setVelocity(&v, true);
    endChanges();
    if (_pVelocityView)
        _pVelocityView->setVelocityFromSpeed(s);
}

// The behaviours get the new mode before the dial does. Unlike in loadView, the controller stays
// attached to the dial here, so the change the dial reports on switching is heard.
void QVVelocityHUDController::setMode(WGSegmentedControl& sender)
{
    if (sender.isSelectedForSegment(1)) {
        const KWVector3<double> v = commonVelocity();
        if (_pSpeedSlider)
            _pSpeedSlider->setDoubleValue(valueInSpeedSlider(v.length()));
        showControlsFor3D(true);
        setDimensionType(true);
        if (_pVelocityView)
            _pVelocityView->set3D(true);
    } else {
        showControlsFor3D(false);
        setDimensionType(false);
        if (_pVelocityView)
            _pVelocityView->set3D(false);
    }
    fillDescriptions();
}

// --- QVThrowHUDController ----------------------------------------------------

void QVThrowHUDController::initialize()
{
    // The function-local static runs the lambda once, however many controllers are created.
    static const bool registered = [] {
        rt::UserDefaults::standard().registerDefaults({{kScaleDefaultKey, rt::PropertyList(std::string("100"))}});
        return true;
    }();
    (void)registered;
}

QVThrowHUDController::QVThrowHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVVelocityHUDController(objects)
{
    // The default range must be registered before loadView can ask for it.
    initialize();
    for (QVObjectManipulator* object : objects)
        if (auto* behavior = dynamic_cast<QVThrowBehavior*>(object))
            _pBehaviors.push_back(behavior);
}

QVThrowHUDController::~QVThrowHUDController() = default;

std::string QVThrowHUDController::descriptionString1() const
{
    return QVLocalizedUTF8(getIs2D() ? "Throw Behavior Description One" : "Throw Behavior Description Three");
}

std::string QVThrowHUDController::descriptionString2() const
{
    return QVLocalizedUTF8(getIs2D() ? "Throw Behavior Description Two" : "Throw Behavior Description Four");
}

// The velocity comes from the behaviour's own HUD accessor rather than straight from a channel,
// and subSetVelocity writes through its counterpart.
void QVThrowHUDController::subGetVelocity(KWVector3<double>& velocity, const CMTime& t) const
{
    velocity = velocityHUDShared(_pBehaviors, [&t](QVThrowBehavior* b) {
        KWVector3<double> v;
        b->getHUDVelocities(t, v);
        return v;
    });
}

// Every behaviour gets the same vector, so a selection that differed before is uniform afterwards.
void QVThrowHUDController::subSetVelocity(const KWVector3<double>& velocity, const CMTime& t)
{
    for (QVThrowBehavior* behavior : _pBehaviors)
        behavior->setHUDVelocities(t, velocity);
}

// Only the first behaviour is asked. Range and mode are read and written at time zero, not at the
// playhead, so they act as plain settings beside the animated velocity.
double QVThrowHUDController::valueScale() const
{
    return _pBehaviors.empty() ? 0 : _pBehaviors.front()->getHudScaleChannel()->getValueAsDouble(kCMTimeZero);
}

void QVThrowHUDController::setValueScale(double scale)
{
    for (QVThrowBehavior* behavior : _pBehaviors)
        behavior->getHudScaleChannel()->setValue(kCMTimeZero, scale);
}

// Only the value 1 means 3D; any other value, or an empty selection, opens the panel in 2D.
bool QVThrowHUDController::dimensionType() const
{
    return !_pBehaviors.empty() && _pBehaviors.front()->getDimensionTypeChannel()->getValueAsInt(kCMTimeZero) == 1;
}

void QVThrowHUDController::setDimensionType(bool is3D)
{
    for (QVThrowBehavior* behavior : _pBehaviors)
        behavior->set3DMode(is3D);
}

// --- QVWindHUDController -----------------------------------------------------

void QVWindHUDController::initialize()
{
    static const bool registered = [] {
        rt::UserDefaults::standard().registerDefaults({{kScaleDefaultKey, rt::PropertyList(std::string("100"))}});
        return true;
    }();
    (void)registered;
}

QVWindHUDController::QVWindHUDController(const std::vector<QVObjectManipulator*>& objects)
    : QVVelocityHUDController(objects)
{
    // Wind registers under its own class's key constant, before loadView reads the range.
    initialize();
    for (QVObjectManipulator* object : objects)
        if (auto* behavior = dynamic_cast<QVWindBehavior*>(object))
            _pBehaviors.push_back(behavior);
}

QVWindHUDController::~QVWindHUDController() = default;

std::string QVWindHUDController::descriptionString1() const
{
    return QVLocalizedUTF8(getIs2D() ? "Wind Behavior Description One" : "Wind Behavior Description Three");
}

std::string QVWindHUDController::descriptionString2() const
{
    return QVLocalizedUTF8(getIs2D() ? "Wind Behavior Description Two" : "Wind Behavior Description Four");
}

// Wind has no HUD accessor in use here: the three components are read directly from the velocity
// channel at time t.
void QVWindHUDController::subGetVelocity(KWVector3<double>& velocity, const CMTime& t) const
{
    velocity = velocityHUDShared(
        _pBehaviors, [&t](QVWindBehavior* b) { return velocityHUDChannelValue(*b->getWindVelocityChannel(), t); });
}

// Sets all three components at t in one call on the channel, for every wind behaviour in the
// selection.
void QVWindHUDController::subSetVelocity(const KWVector3<double>& velocity, const CMTime& t)
{
    for (QVWindBehavior* behavior : _pBehaviors)
        behavior->getWindVelocityChannel()->setValue(t, velocity.x, velocity.y, velocity.z);
}

// An empty selection gives 0, which sends loadView to the remembered range.
double QVWindHUDController::valueScale() const
{
    return _pBehaviors.empty() ? 0 : _pBehaviors.front()->getHudScaleChannel()->getValueAsDouble(kCMTimeZero);
}

// All behaviours receive the range although valueScale reads just the first, so the result does
// not depend on which one comes first in a later selection.
void QVWindHUDController::setValueScale(double scale)
{
    for (QVWindBehavior* behavior : _pBehaviors)
        behavior->getHudScaleChannel()->setValue(kCMTimeZero, scale);
}

bool QVWindHUDController::dimensionType() const
{
    return !_pBehaviors.empty() && _pBehaviors.front()->getDimensionTypeChannel()->getValueAsInt(kCMTimeZero) == 1;
}

// Goes through the behaviour's set3DMode instead of writing the dimension channel that
// dimensionType reads.
void QVWindHUDController::setDimensionType(bool is3D)
{
    for (QVWindBehavior* behavior : _pBehaviors)
        behavior->set3DMode(is3D);
}
