/*
 * Shows the vertices of a shape behaviour's shape and lets a click switch a vertex in or out of
 * the set the behaviour affects. Drawing and hit testing come from the rotoshape control; the
 * overrides here tell it which vertices look selected and which handle state to use. Only the
 * behaviour's identifier is kept, so each entry point looks the behaviour up and has to cope with
 * null. A press repeats the hit test, may show a roving tip, toggles the vertex and clears the
 * selection; the release reports the change as done and ends the tip.
 */
#include <Talvex/Viewer/OnScreenControls/QVShapeBehaviorOSC.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/UI/ContextSpecificAdditions.h>
#include <Talvex/Viewer/HKHUDRovingTip.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Talvex/Viewer/QVTalvexAssetBundle.h>
#include <handlewick/HKMultiResTexture.h>
#include <paramlink/QVChannelCurve.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <paramlink/QVChannelBase.h>
#include <ui/Menu.h>

#include <cmath>
#include <cctype>
#include <cstdio>

QV_REGISTER_CANVAS_CLASS(QVShapeBehaviorOSC);

bool QVShapeBehaviorOSC::_shapeBehaviorAssetsLoaded = false;
std::array<std::shared_ptr<HKMultiResTexture>, 5> QVShapeBehaviorOSC::_normalBehaviorVertex;
std::array<std::shared_ptr<HKMultiResTexture>, 5> QVShapeBehaviorOSC::_selectedBehaviorVertex;

void QVShapeBehaviorOSC::loadBehaviorAssets()
{
    // The image arrays are static, so the first control to get here loads them for all instances.
    if (_shapeBehaviorAssetsLoaded)
        return;
    // The images are decoded here; each keeps its GL textures per context
    // and makes them when first drawn, so no context is needed yet.
    const HKBundle* bundle = QVTalvexAssetBundle::shared();
    // The position in this list is the handle state that vertexHandleState returns: 0 normal, 3
    // inactive, 4 disabled. States 1 and 2 have no image and stay null.
    const char* const states[5] = {"Normal", nullptr, nullptr, "Inactive", "Disabled"};
    for (int i = 0; i < 5; ++i) {
        _normalBehaviorVertex[static_cast<std::size_t>(i)] =
            states[i] ? HKMakeTextureFromAssetName(std::string("M_OSC_ShapeBehaviorHandle_") + states[i], bundle)
                      : nullptr;
        _selectedBehaviorVertex[static_cast<std::size_t>(i)] =
            states[i]
                ? HKMakeTextureFromAssetName(std::string("M_OSC_ShapeBehaviorHandle_Selected_") + states[i], bundle)
                : nullptr;
    }
    _shapeBehaviorAssetsLoaded = true;
}

std::shared_ptr<HKMultiResTexture> QVShapeBehaviorOSC::behaviorVertexImage(bool selected, int state)
{
    // Checked before the arrays are indexed; an out-of-range state gives null, as the empty states
    // 1 and 2 do.
    if (state < 0 || state > 4)
        return nullptr;
    loadBehaviorAssets();
    return (selected ? _selectedBehaviorVertex : _normalBehaviorVertex)[static_cast<std::size_t>(state)];
}

void QVShapeBehaviorOSC::setupAssets()
{
    loadBehaviorAssets();
    // Copies the shared pointers, so instances hold the same images rather than load their own.
    _normalVertexAssets = _normalBehaviorVertex;
    _selectedVertexAssets = _selectedBehaviorVertex;
    _tangentAsset.reset();
}

std::string QVShapeBehaviorOSC::vertexTipText(std::size_t index, double x, double y)
{
    // With the pattern "Vertex %d: %.2f, %.2f", index 2 at (1.5, -3) gives "Vertex 3: 1.50,
    // -3.00". The precision written in the pattern is skipped, since the values are already
    // formatted above.
    const std::string pattern = QVLocalizedUTF8("Rotoshape On Screen Control Vertex");
    // The three values in order of their places: an integer, then two
    // numbers of two decimals.
    char number[32], a[64], b[64];
    std::snprintf(number, sizeof number, "%zu", index + 1);
    std::snprintf(a, sizeof a, "%.2f", x);
    std::snprintf(b, sizeof b, "%.2f", y);
    const char* values[3] = {number, a, b};
    std::string out;
    int next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // Ordinary characters are copied, and so is a lone percent sign at the very end, which has
        // nothing after it to read.
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // A place: flags, width and precision up to its conversion letter.
        std::size_t j = i + 1;
        while (j < pattern.size() && (std::isdigit(static_cast<unsigned char>(pattern[j])) || pattern[j] == '.'))
            ++j;
        // i moves to the conversion letter and the loop steps past it. When the three values are
        // used up, or no letter follows, the percent sign is copied as it stands.
        if (j < pattern.size() && next < 3) {
            out += values[next++];
            i = j;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

QVShapeBehaviorOSC::QVShapeBehaviorOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                                       QVChannelBase* channel)
    : QVRotoshapeOnscreenControl(host, view, object, nullptr)
{
    // The base receives a null channel because the channel passed in belongs to the behaviour, not
    // to a rotoshape. The shape's own root channel goes to the delegate further down, once the
    // behaviour has named its shape.
    const ui::Color colour = ContextSpecificAdditions::qvShapeBehaviorOSCColor();
    _rotoshapeOSCColor = {colour.red, colour.green, colour.blue, colour.alpha};
    _rotoshapeVertexColor = _rotoshapeOSCColor;
    // Called here because a virtual call made during the base's construction cannot reach this
    // class's override.
    setupAssets();
    _drawTangents = false;
    if (channel)
        if (QVObjectManipulator* root = channel->getObjectManipulator())
            _behaviorID = root->getInstanceID();
    if (auto* behavior = dynamic_cast<QVShapeBehavior*>(channel ? channel->getObjectManipulator() : nullptr))
        if (QVRotoshape* shape = behavior->getRotoshape()) {
            setRotoshape(shape);
            if (auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate))
                delegate->setChannel(shape->getRootChannel());
        }
}

QVShapeBehaviorOSC::~QVShapeBehaviorOSC() = default;

QVShapeBehavior* QVShapeBehaviorOSC::getBehavior() const
{
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    // An identifier of 0 means that none was recorded and is never looked up. An object that is no
    // longer a shape behaviour also comes back as null.
    return delegate && _behaviorID ? dynamic_cast<QVShapeBehavior*>(delegate->getObjectFromId(_behaviorID)) : nullptr;
}

QVRotoshape* QVShapeBehaviorOSC::getRotoshapeObj() const
{
    QVShapeBehavior* behavior = getBehavior();
    return behavior ? behavior->getRotoshape() : nullptr;
}

bool QVShapeBehaviorOSC::isVertexSelected(std::size_t index) const
{
    // The base's notion of a selected vertex is answered from the behaviour's affected set, so
    // membership is what the handles show.
    QVShapeBehavior* behavior = getBehavior();
    return behavior && behavior->isVertexAffectedByBehavior(static_cast<int>(index));
}

int QVShapeBehaviorOSC::vertexHandleState(std::size_t) const
{
    QVShapeBehavior* behavior = getBehavior();
    if (!behavior)
        return 0;
    // Tested before the time range, so a behaviour that is both switched off and out of range
    // shows as disabled.
    if (!behavior->isEnabledAndUseBehaviors())
        return 4;
    const CMTime t = _delegate ? _delegate->getTime() : kCMTimeZero;
    return behavior->isActiveAtTime(t, false, false, false) ? 0 : 3;
}

std::uint32_t QVShapeBehaviorOSC::tipDirection(double dx, double dy)
{
    // The circle is cut into eight sectors of 45 degrees, each centred on its direction, with p as
    // half a sector. For (10, 10) the angle is 45 degrees, between 22.5 and 67.5, which gives
    // 0x121. A zero offset has angle 0 and gives 0x123.
    const double a = std::atan2(dy, dx);
    const double p = M_PI / 8;
    if (a > -p && a < p)
        return 0x123;
    if (a >= p && a < 3 * p)
        return 0x121;
    if (a >= 3 * p && a < 5 * p)
        return 0x131;
    if (a >= 5 * p && a < 7 * p)
        return 0x111;
    // West lies across the jump of atan2 from pi to -pi, so it needs a test at both ends.
    if (a >= 7 * p || a <= -7 * p)
        return 0x113;
    if (a > -7 * p && a <= -5 * p)
        return 0x112;
    if (a > -5 * p && a <= -3 * p)
        return 0x132;
    return 0x122;
}

std::int32_t QVShapeBehaviorOSC::hitCheck(const ui::Event& e)
{
    QVShapeBehavior* behavior = getBehavior();
    QVRotoshape* shape = getRotoshapeObj();
    // Nothing can be hit without a behaviour, a shape and a visible control. The selection is
    // emptied too, so no earlier hit lingers.
    if (!behavior || !shape || _outlineOnly || !behavior->shouldDisplayDefaultOSC()) {
        _currentSelection.clear();
        return _activePart = 0;
    }
    // The behaviour may have been given another shape since the last call, so the base is switched
    // over before it tests.
    if (_shape != shape)
        setRotoshape(shape);
    QVRotoshapeOnscreenControl::hitCheck(e);
    _activePart = 0;
    if (!_currentSelection.empty()) {
        // The base's selection kinds are reduced to two part numbers: 1 for a control point, 6 for
        // kinds 2 to 6. Any other kind counts as no hit.
        const std::int32_t kind = _currentSelection.front().kind;
        _activePart = kind == QVShapeOnScreenSelection::kControlPoint ? 1 : (kind >= 2 && kind <= 6 ? 6 : 0);
    }
    return _activePart;
}

void QVShapeBehaviorOSC::mouseDown(const ui::Event& e)
{
    QVShapeBehavior* behavior = getBehavior();
    QVRotoshape* shape = getRotoshapeObj();
    if (!behavior || !shape)
        return;
    KWVector2<double> film(0, 0);
    if (_delegate) {
        const KWVector2<float> f = _delegate->filmCoords2DForEvent(&e);
        film = KWVector2<double>(f.x, f.y);
    }
    initDrag(film.x, film.y);
    // Outside tool mode the press must land on the shape's plane.
    if (!_isTool) {
        auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
        double x = film.x, y = film.y, z = 0;
        if (!delegate || !delegate->projectPointToObject(&x, &y, &z))
            return;
    }
    // Tested again at the press, so the toggle below works on what lies under this event and not
    // under an earlier one.
    hitCheck(e);
    if (!_currentSelection.empty() && _currentSelection.front().kind == QVShapeOnScreenSelection::kControlPoint) {
        const int index = static_cast<int>(_currentSelection.front().index);
        if (_delegate) {
            // From the middle of the shape's corners as the canvas shows them.
            QVRenderState state(kCMTimeZero);
            // Without a host render state the corners are worked out with a default state at time
            // zero.
            if (const QVRenderState* host = _delegate->renderState())
                state = *host;
            KWVector2<double> c1, c2, c3, c4;
            KWVector2<double> centre = shape->getShape().getRecentringTranslation();
            if (shape->getTransformedCorners(&c1, &c2, &c3, &c4, state))
                centre = KWVector2<double>((c1.x + c3.x) / 2, (c1.y + c3.y) / 2);
            // Rounds the centre to a whole number. The tiny extra term lifts values a hair below
            // one half: 12.49999995 becomes 13, not 12.
            _tipDirection = tipDirection(film.x - std::floor(centre.x + 0.5 + 0.0000001),
                                         film.y - std::floor(centre.y + 0.5 + 0.0000001));
        }
        auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
        if (viewer && viewer->showToolInfo()) {
            double x = 0, y = 0;
            shape->getOutlineChannel().getVertexValue(static_cast<std::size_t>(index),
                                                      _delegate ? _delegate->getTime() : kCMTimeZero, x, y);
            // A tip that is already up is reused and only its text changes.
            if (!HKHUDRovingTip::isTipUp())
                HKHUDRovingTip::startTip(static_cast<int>(_tipDirection), this);
            HKHUDRovingTip::updateTip(vertexTipText(static_cast<std::size_t>(index), x, y));
        }
        // The click toggles: a vertex in the set leaves it, any other joins it.
        if (behavior->isVertexAffectedByBehavior(index))
            behavior->removeAffectedVertex(index);
        else
            behavior->addAffectedVertex(index);
    }
    // A hit that is not a vertex selects nothing.
    _currentSelection.clear();
    _mouseWasDragged = false;
}

void QVShapeBehaviorOSC::mouseUp(const ui::Event&)
{
    if (!getBehavior() || !getRotoshapeObj())
        return;
    if (_mouseWasDragged && _delegate)
        _delegate->abort(true);
    if (_delegate)
        _delegate->notifyChangeDone();
    _currentSelection.clear();
    _startDrag = false;
    _mouseWasDragged = false;
    // The tip is ended with the same owner, this control, that started it.
    HKHUDRovingTip::endTip(this);
}

bool QVShapeBehaviorOSC::selectAllInOSC()
{
    QVShapeBehavior* behavior = getBehavior();
    if (!behavior)
        return false;
    behavior->addAllAffectedVertices();
    return true;
}

bool QVShapeBehaviorOSC::selectNoneInOSC()
{
    QVShapeBehavior* behavior = getBehavior();
    if (!behavior)
        return false;
    behavior->resetAffectedVertices();
    return true;
}

void QVShapeBehaviorOSC::draw()
{
    QVShapeBehavior* behavior = getBehavior();
    if (behavior && behavior->shouldDisplayDefaultOSC())
        QVRotoshapeOnscreenControl::draw();
}

// An empty menu, not a null pointer.
std::shared_ptr<ui::Menu> QVShapeBehaviorOSC::menuForEvent(const ui::Event&) { return std::make_shared<ui::Menu>(); }
