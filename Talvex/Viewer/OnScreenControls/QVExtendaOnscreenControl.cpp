/*
 * Runs a plug-in's on-screen control on the canvas: it creates the control plug-in that serves the
 * edited effect, lets it draw, hands it mouse and key events, and answers its questions about
 * spaces, bounds and sizes. An event passes through setupEvent(), which works out the position and
 * registers this object with the effect's API manager, then the plug-in, then finishEvent(), which
 * undoes the registration. draw() has the same shape, with a GL matrix around it. The answers come
 * from _state, _bounds and _screenSpace, so these are set before the plug-in is called.
 */
#include <Talvex/Viewer/OnScreenControls/QVExtendaOnscreenControl.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/CompositorObject/QVTransformNode.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIManager.h>
#include <Talvex/Effects/FxFilter/QVExtendaParameterHandler.h>
#include <Talvex/Effects/FxFilter/QVExtendaSharedBase.h>
#include <Talvex/Effects/FxFilter/QVFxFilter.h>
#include <Talvex/Effects/FxFilter/QVFxGenerator.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <extenda/ADNAddonry.h>
#include <extenda/ADNPlugIn.h>
#include <extenda/FxBundle.h>
#include <extenda/FxPlugIn.h>
#include <paramlink/QVChannelBase.h>
#include <paramlink/QVChannelPosition3D.h>
#include <rasterine/GLMatrix.h>
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>
#include <reelbase/RBPlexaEffect.h>
#include <runtime/Log.h>
#include <runtime/NotificationCenter.h>
#include <ui/Event.h>
#include <ui/Menu.h>
#include <ui/Responder.h>
#include <ui/View.h>

#include <cmath>
#include <string>

QVExtendaOSCViewer::~QVExtendaOSCViewer() = default;

/// The canvas viewer's spaces, with the edited object's transform node and
/// the control's render state for the object space.
class QVExtendaOnscreenControl::CanvasViewer final : public QVExtendaOSCViewer {
public:
    // The view is kept twice: as the plain delegate, for the backing scale, and as a
    // QVGLViewerBase where it is one. For another kind of view _viewer is null, conversions give
    // (0, 0) and the zoom is 1. The pointers are borrowed, and the control must outlive this
    // object because convertPoint() reads through it.
    CanvasViewer(QVExtendaOnscreenControl& control, HKViewDelegate* view, HKHostDelegate* host)
        : _control(control), _view(view), _host(host), _viewer(dynamic_cast<QVGLViewerBase*>(view))
    {
    }
    void convertPoint(double x, double y, int from, int to, double* u, double* v) const override
    {
        if (!_viewer) {
            *u = 0;
            *v = 0;
            return;
        }
        // The transform node and _state are read at the time of the call, so a conversion asked
        // for during a draw or an event uses the state that draw() or setupEvent() has just
        // stored. The point goes in with z = 0 and the resulting depth is dropped.
        const KWVector3<double> p =
            _viewer->convertPoint(KWVector3<double>(x, y, 0), from, to, _control.transformNode(), _control._state);
        *u = p.x;
        *v = p.y;
    }
    double canvasZoom() const override { return _viewer ? _viewer->getZoom() : 1.0; }
    double pixelAspectRatio() const override { return _host ? _host->pixelAspectRatio() : 1.0; }
    // A view that is not a QVGLViewer counts as not compensating, and canvasPixelAspectRatio()
    // then gives the plug-in the host's ratio.
    bool compensatesPixelAspectRatio() const override
    {
        return dynamic_cast<QVGLViewer*>(_view) && _viewer->getPARCompensation();
    }
    double backingScaleFactor() const override { return _view ? _view->backingScaleFactor() : 1.0; }
    QVGLViewerBase* viewer() const { return _viewer; }

private:
    QVExtendaOnscreenControl& _control;
    HKViewDelegate* _view;
    HKHostDelegate* _host;
    QVGLViewerBase* _viewer;
};

namespace {

// The names under which the control offers itself to a plug-in. unregisterProtocols() walks them
// down from index 3, so a change in their number has to be made there as well.
constexpr const char* kProtocols[] = {"FxOnScreenControlAPI", "FxOnScreenControlAPI_v2", "FxOnScreenControlAPI_v3",
                                      "FxOnScreenControlAPI_v4"};

/// The channel flags of a hidden parameter.
constexpr std::uint64_t kHiddenChannelFlags = 0x20 | 0x10000 | 0x400000;

/// The onscreen-control plug-in serving the plug-in `uuid`: the first of the
/// manager's onscreen-control plug-ins naming it under "supportedPlugins".
std::shared_ptr<const ADNPlugIn> controlPlugInFor(const std::string& uuid)
{
    if (uuid.empty())
        return nullptr;
    for (const auto& control : ADNAddonry::sharedAddonry().plugInsForProtocol("FxOnScreenControl")) {
        if (control->supportedPlugins.empty())
            continue;
        // An entry that is not UUID text is passed over without ending the search, and letter case
        // does not matter. If two control plug-ins name the same UUID, the order of
        // plugInsForProtocol() decides.
        for (const std::string& supported : control->supportedPlugins)
            if (ADNPlugIn::isUUIDText(supported) && ADNPlugIn::sameTextIgnoringCase(supported, uuid))
                return control;
    }
    return nullptr;
}

/// Whether the instance found its plug-in (a missing one has no record).
bool instancePlugInKnown(const QVExtendaSharedBase& base) { return base.getPlugIn() != nullptr; }

/// The first UTF-16 unit of UTF-8 text (0 for none).
std::uint16_t firstUTF16Unit(const std::string& text)
{
    if (text.empty())
        return 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    std::uint32_t c = s[0];
    std::size_t extra = 0;
    // The lead byte gives the sequence length and its low bits start the code point; each
    // following byte adds six bits. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9.
    if (c >= 0xF0) {
        c &= 0x07;
        extra = 3;
    } else if (c >= 0xE0) {
        c &= 0x0F;
        extra = 2;
    } else if (c >= 0xC0) {
        c &= 0x1F;
        extra = 1;
    }
    // The test against the size keeps the read inside the string when the text ends in the middle
    // of a sequence.
    for (std::size_t i = 1; i <= extra && i < text.size(); ++i)
        c = (c << 6) | (s[i] & 0x3F);
    // A code point beyond 16 bits gives its high surrogate: 0x1F600 less 0x10000 is 0xF600,
    // shifted right by 10 is 0x3D, so the result is 0xD83D.
    if (c > 0xFFFF)
        return static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10));
    return static_cast<std::uint16_t>(c);
}

FxRectD fxRect(const KWRect<double>& r) { return FxRectD{r.x, r.y, r.width, r.height}; }

// Cuts the fraction off, so 1919.9 gives 1919. The test comes before the cast because converting a
// negative double to an unsigned type is undefined; the width −1 of an empty rectangle therefore
// becomes 0.
std::uint64_t truncatedSize(double size) { return size > 0 ? static_cast<std::uint64_t>(size) : 0; }

bool validateExtendaControl(QVChannelBase* channel, HKObjectDelegate*)
{
    return QVExtendaOnscreenControl::validate(channel);
}

} // namespace

QV_REGISTER_CANVAS_CLASS(QVExtendaOnscreenControl);
// The initialiser runs for its side effect: it installs the validator during static
// initialisation, under the same class name as the registration above. The name is a plain string
// here, so renaming the class means changing it by hand.
static const bool kExtendaControlValidatorRegistered = [] {
    QVRegisterCanvasClassValidator("QVExtendaOnscreenControl", &validateExtendaControl);
    return true;
}();

// ---------------------------------------------------------------------------
// Making and validating

QVExtendaOnscreenControl::QVExtendaOnscreenControl(const QVExtendaOSCViewer* viewer)
    : HKOnScreenControl(nullptr, nullptr, nullptr, nullptr), _viewerSpaces(viewer)
{
}

// Sets up the spaces, the menu target and the plug-in, in that order. Each early return leaves the
// control without a plug-in but otherwise usable: events are still set up and finished, and draw()
// returns before it touches GL.
QVExtendaOnscreenControl::QVExtendaOnscreenControl(HKHostDelegate* host, HKViewDelegate* view,
                                                   HKObjectDelegate* object, QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel), _canvas(true)
{
    _ownViewer = std::make_unique<CanvasViewer>(*this, view, host);
    _viewerSpaces = _ownViewer.get();
    if (view)
        setViewerView(view->getView());
    _menuTarget = std::make_unique<ui::Responder>();
    // The command captures this, so the menu target must not outlive the control; _menuTarget
    // belongs to the control for that reason.
    _menuTarget->addCommand("menuAddTrack:", [this](void* sender) { menuAddTrack(sender); });
    QVExtendaSharedBase* base = sharedBaseOfChannel(channel);
    if (!base)
        return;
    _pluginClassName = base->getStoredPluginName();
    if (!instancePlugInKnown(*base))
        return;
    const std::shared_ptr<const ADNPlugIn> record = controlPlugInFor(base->getPluginUUID().toUTF8());
    if (!record)
        return;
    // The entry is needed for the creation and again for the destruction, so it is stored along
    // with the plug-in. The protocol bit is tested before create() because the cast below is
    // unchecked and relies on the class being an on-screen control.
    const FxPlugInClassEntry* entry = ADNAddonry::sharedAddonry().plugInClass(*record);
    QVExtendaAPIManager* manager = base->getAPIManager();
    if (!entry || !manager || !(entry->protocols & kFxProtocol_OnScreenControl))
        return;
    if (FxPlugIn* made = entry->create(manager)) {
        _plugin = static_cast<FxOnScreenControl*>(made);
        _pluginClass = entry;
    }
}

// A control can go away between press and release. The undo capture that mouseDown() opened is
// then still running and is ended here. The plug-in goes back through the class entry that created
// it, not through delete.
QVExtendaOnscreenControl::~QVExtendaOnscreenControl()
{
    if (_startCaptureModifiedChannels > 0 && _delegate)
        _delegate->endCaptureModifiedChannels();
    _startCaptureModifiedChannels = 0;
    if (_plugin && _pluginClass)
        _pluginClass->destroy(_plugin);
    _plugin = nullptr;
}

// Gives null for a null channel, for a channel without an object, and for an object that is not a
// plug-in effect, so callers need a single test.
QVExtendaSharedBase* QVExtendaOnscreenControl::sharedBaseOfChannel(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    return dynamic_cast<QVExtendaSharedBase*>(object);
}

// Tells whether a control can be made for the channel, without creating a plug-in: the object must
// be in a scene that has finished loading, its own plug-in must be known, and a control plug-in
// must name that plug-in's UUID. The constructor repeats the lookup, since it does not rely on
// this having been called.
bool QVExtendaOnscreenControl::validate(QVChannelBase* channel)
{
    QVObjectManipulator* object = channel ? channel->getObjectManipulator() : nullptr;
    QVSceneNode* node = object ? object->getSceneNode() : nullptr;
    auto* scene = node ? dynamic_cast<QVScene*>(node->getScene()) : nullptr;
    if (!scene || scene->isLoading())
        return false;
    QVExtendaSharedBase* base = dynamic_cast<QVExtendaSharedBase*>(object);
    if (!base || !instancePlugInKnown(*base))
        return false;
    return controlPlugInFor(base->getPluginUUID().toUTF8()) != nullptr;
}

// ---------------------------------------------------------------------------
// What the control edits

QVOSCObjectDelegate* QVExtendaOnscreenControl::oscObjectDelegate() const
{
    return dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
}

QVExtendaSharedBase* QVExtendaOnscreenControl::_sharedBase() const
{
    QVObjectManipulator* object = _objDelegate ? _objDelegate->getObjectManipulator() : nullptr;
    return dynamic_cast<QVExtendaSharedBase*>(object);
}

// A generator is a transform node itself, while a filter has no placement of its own and borrows
// that of the scene node it is applied to. The result is null when that node has no transform, and
// setupEvent() then refuses the event.
QVTransformNode* QVExtendaOnscreenControl::transformNode()
{
    QVObjectManipulator* object = _objDelegate ? _objDelegate->getObjectManipulator() : nullptr;
    if (!object)
        return nullptr;
    if (auto* generator = dynamic_cast<QVFxGenerator*>(object))
        return generator;
    if (dynamic_cast<QVFxFilter*>(object))
        return dynamic_cast<QVTransformNode*>(object->getSceneNode());
    return nullptr;
}

// True for a filter alone, and then only if the delegate says it is applied in screen space.
// Callers use a true result as proof that the delegate and its object exist, and dereference both
// without a further test.
bool QVExtendaOnscreenControl::filterInScreenSpace() const
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    return delegate && dynamic_cast<QVFxFilter*>(delegate->getObjectManipulator()) &&
           delegate->applyingFilterInScreenSpace();
}

// A filter in screen space works on the whole scene, so its unit square spans the scene and not
// the object. Without a delegate the last stored bounds are kept.
KWRect<double> QVExtendaOnscreenControl::drawingBounds() const
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    if (!delegate)
        return _bounds;
    return filterInScreenSpace() ? delegate->getSceneBounds() : delegate->getBounds();
}

// Makes this control the one that answers while the plug-in is being called. Each registration has
// to be matched by unregisterProtocols() on the same base, or the manager would keep pointing at
// this control after the call.
void QVExtendaOnscreenControl::registerProtocols(QVExtendaSharedBase* base)
{
    QVExtendaAPIManager* manager = base ? base->getAPIManager() : nullptr;
    if (!manager)
        return;
    for (const char* protocol : kProtocols)
        manager->registerObject(protocol, this);
}

// Removes the names in the reverse of the order in which they were registered.
void QVExtendaOnscreenControl::unregisterProtocols(QVExtendaSharedBase* base)
{
    QVExtendaAPIManager* manager = base ? base->getAPIManager() : nullptr;
    if (!manager)
        return;
    for (int i = 3; i >= 0; --i)
        manager->unregisterAPIForProtocol(kProtocols[i]);
}

// Gives the delegate's current time in the form the effect's parameter handler works with. A
// rational time is passed by pointer, so the caller's storage must stay alive as long as the
// FxTime is in use; callers keep both as locals of the same function. Without a delegate the time
// is zero.
void QVExtendaOnscreenControl::_getExtendaTime(FxTime* time, CMTime* storage)
{
    const CMTime now = _delegate ? _delegate->getTime() : kCMTimeZero;
    QVExtendaSharedBase* base = _sharedBase();
    if (!base) {
        time->frame = 0;
        return;
    }
    const QVExtendaParameterHandler& handler = base->getParameterHandler();
    // The effect's lock is held until the function returns, which covers both the choice of the
    // time form and the conversion to a frame.
    RBPlexaEffectLock lock(base->getPlexaEffect(), false);
    if (handler.usesRationalTime()) {
        *storage = now;
        time->time = storage;
    } else {
        time->frame = handler.mediaTimeToFrame(now);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void QVExtendaOnscreenControl::draw()
{
    QVObjectManipulator* object = _objDelegate ? _objDelegate->getObjectManipulator() : nullptr;
    QVExtendaSharedBase* base = dynamic_cast<QVExtendaSharedBase*>(object);
    if (!object || !base || base->getParameterHandler().suppressUpdates())
        return;
    auto* element = dynamic_cast<QVElement*>(object->getSceneNode());
    if (!element)
        return;
    _state = _delegate ? _delegate->renderState() : nullptr;
    // The plug-in draws with GL itself: never without the canvas's context
    // (the kit's picking without a context records only its own calls).
    if (!_plugin || !_state || !Rasterine::currentContext())
        return;
    // Stored in members, not just in locals, because the plug-in may ask for bounds and
    // conversions from inside drawOSC(). The returns above come before the matrix push, so push
    // and pop stay balanced.
    _bounds = drawingBounds();
    _screenSpace = filterInScreenSpace();
    const double w = _bounds.width;
    const double h = _bounds.height;
    const FxDrawingCoordinates space = _plugin->drawingCoordinates();
    Rasterine::GL gl;
    {
        gl.matrixMode(Rasterine::GLenums::kModelview);
        gl.pushMatrix();
        // The unchecked cast fits because the canvas constructor puts a CanvasViewer here. viewer
        // is null for a view that is not a GL viewer, and the matrix is then left as it was.
        auto* viewer = static_cast<CanvasViewer*>(_ownViewer.get())->viewer();
        if (viewer && space == kFxDrawingCoordinates_CANVAS) {
            viewer->setDocumentToViewTransform();
        } else if (viewer && (space == kFxDrawingCoordinates_OBJECT || space == kFxDrawingCoordinates_OBJECT_BOUNDS)) {
            viewer->setWorldToViewTransform();
            KWMatrix44Tmpl<double> m;
            // GL applies the last call first: a point of the unit square is scaled to the object's
            // size, moved to its corner, and then placed by the element's transform.
            element->getTransformMatrix(&m, *_state);
            Rasterine::multMatrix(gl, m);
            // OBJECT puts the square about the object's origin, OBJECT_BOUNDS at the corner of its
            // bounds. With a width of 200 and bounds starting at −20, x = 0.25 becomes 50 and then
            // −50 for OBJECT, or 30 for OBJECT_BOUNDS.
            if (space == kFxDrawingCoordinates_OBJECT)
                gl.translated(-w / 2, -h / 2, 0);
            else
                gl.translated(_bounds.x, _bounds.y, 0);
            gl.scaled(w, h, 1);
        }
    }
    // Registered just around the call, so that questions the plug-in asks while drawing reach this
    // control.
    registerProtocols(base);
    FxTime time{};
    CMTime rational = kCMTimeZero;
    _getExtendaTime(&time, &rational);
    base->restartPluginXPCIfNecessary();
    // Rounds to the nearest whole number, halves upwards: 1919.5 gives 1920. The extra 1e-7 lifts
    // sizes that floating-point error has left just short of a half, so 99.49999995 gives 100.
    const auto width = static_cast<std::int32_t>(std::floor(w + 0.5 + 1e-7));
    const auto height = static_cast<std::int32_t>(std::floor(h + 0.5 + 1e-7));
    // The capability bit decides the unchecked cast: a plug-in that reports it takes the whole
    // FxTime, another takes the frame number.
    if (_plugin->capabilities() & kFxCapability_OnScreenControl_v3)
        static_cast<FxOnScreenControl_v3*>(_plugin)->drawOSC(width, height, _activePart, time);
    else
        _plugin->drawOSC(width, height, _activePart, time.frame);
    unregisterProtocols(base);
    // The mode is selected again because the plug-in may have left another matrix stack current,
    // and the pop would then hit the wrong one.
    gl.matrixMode(Rasterine::GLenums::kModelview);
    gl.popMatrix();
}

// ---------------------------------------------------------------------------
// Events

bool QVExtendaOnscreenControl::setupEvent(const ui::Event& e, double* x, double* y, std::uint64_t* modifiers)
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    QVObjectManipulator* object = delegate ? delegate->getObjectManipulator() : nullptr;
    if (!object)
        return false;
    KWVector2<float> film(0, 0);
    if (_delegate)
        film = _delegate->filmCoords2DForEvent(&e);
    *x = film.x;
    *y = film.y;
    _state = _delegate ? _delegate->renderState() : nullptr;
    QVTransformNode* node = transformNode();
    if (!node || !object->getSceneNode() || !_state)
        return false;
    // Refreshed before the position is worked out, because eventPosition() divides by these
    // bounds.
    _bounds = delegate->getBounds();
    _screenSpace = filterInScreenSpace();
    // With no plug-in to ask, CANVAS is assumed, which hands the film position on unchanged.
    const FxDrawingCoordinates space = _plugin ? _plugin->drawingCoordinates() : kFxDrawingCoordinates_CANVAS;
    double viewX = 0, viewY = 0, px = 0, py = 0;
    if (space == kFxDrawingCoordinates_OBJECT || space == kFxDrawingCoordinates_OBJECT_BOUNDS) {
        double pz = 0;
        px = *x;
        py = *y;
        // The film point is projected onto the object's plane through the camera. If that fails
        // there is no meaningful object position, so the event is dropped before anything is
        // registered.
        if (!node->projectPointToObject(delegate->getCamera(), &px, &py, &pz, *_state, nullptr))
            return false;
    } else if (space == kFxDrawingCoordinates_SCREEN && _delegate) {
        const KWVector2<float> view = _delegate->viewCoords2DForEvent(&e);
        viewX = view.x;
        viewY = view.y;
    }
    // x and y are passed both by value and as the place for the result; the values are copied
    // first, so overwriting them is harmless.
    eventPosition(space, *x, *y, viewX, viewY, px, py, x, y);
    registerProtocols(_sharedBase());
    // The raw platform flags are kept, not the plug-in's bits, because keyEvent() compares them
    // with the next event's flags to detect a change.
    _curModifiers = e.modifierFlags;
    *modifiers = plugInModifiers(e.modifierFlags);
    if (QVExtendaSharedBase* base = _sharedBase()) {
        // Stays set through the plug-in call until finishEvent() clears it.
        base->getParameterHandler().setHandlingOSCEvents(true);
        base->restartPluginXPCIfNecessary();
    }
    return true;
}

// The counterpart of a successful setupEvent(). The protocols go first, so a redraw that follows
// from the notification can register them afresh.
void QVExtendaOnscreenControl::finishEvent(const ui::Event& e, bool update)
{
    QVExtendaSharedBase* base = _sharedBase();
    if (!base)
        return;
    unregisterProtocols(base);
    if (update) {
        // A release of the left button posts a different flag from other events, so listeners can
        // tell the end of a drag from a step in it.
        const std::uint32_t flags = e.type == ui::EventType::leftMouseUp ? 8u : 4u;
        if (auto* viewer = dynamic_cast<QVGLViewerOSC*>(_delegate))
            viewer->postNotification(flags, false);
        else if (_delegate)
            _delegate->postNotification(flags);
    }
    // Cleared last, so the handler still counts as handling an event while the notification is
    // being posted.
    base->getParameterHandler().setHandlingOSCEvents(false);
}

// The common path of the six mouse events: set up, fetch the time, lock the custom parameters if
// needed, call the plug-in, unlock, finish. Without a plug-in the capabilities are 0, so the hover
// events end early, while press, drag and release still run through setup and finish.
void QVExtendaOnscreenControl::mouseEvent(const ui::Event& e, Mouse kind)
{
    if (!_sharedBase())
        return;
    FxOnScreenControl* plugin = _plugin;
    const std::uint64_t caps = plugin ? plugin->capabilities() : 0;
    const bool v3 = caps & kFxCapability_OnScreenControl_v3;
    // Hover events are optional and go just to plug-ins that declare them. The test precedes
    // setupEvent(), so a declined event leaves the state, bounds and stored modifiers untouched.
    if ((kind == Mouse::entered && !(caps & kFxCapability_OSCMouseEntered)) ||
        (kind == Mouse::moved && !(caps & kFxCapability_OSCMouseMoved)) ||
        (kind == Mouse::exited && !(caps & kFxCapability_OSCMouseExited)))
        return;
    // Enter and exit ask for an update by default and the other events do not; the plug-in
    // receives the address and can change the answer either way.
    bool update = kind == Mouse::entered || kind == Mouse::exited;
    double x = 0, y = 0;
    std::uint64_t modifiers = 0;
    if (!setupEvent(e, &x, &y, &modifiers))
        return;
    FxTime time{};
    CMTime rational = kCMTimeZero;
    _getExtendaTime(&time, &rational);
    const bool locks = kind == Mouse::down || kind == Mouse::dragged || kind == Mouse::up;
    if (locks)
        lockCustomParameters();
    if (plugin) {
        // An unchecked cast, used below just where v3 is true. The older interface has the same
        // calls but takes a frame number in place of the FxTime.
        auto* third = static_cast<FxOnScreenControl_v3*>(plugin);
        switch (kind) {
        case Mouse::down:
            v3 ? third->mouseDown(x, y, _activePart, modifiers, &update, time)
               : plugin->mouseDown(x, y, _activePart, modifiers, &update, time.frame);
            break;
        case Mouse::dragged:
            v3 ? third->mouseDragged(x, y, _activePart, modifiers, &update, time)
               : plugin->mouseDragged(x, y, _activePart, modifiers, &update, time.frame);
            break;
        case Mouse::up:
            v3 ? third->mouseUp(x, y, _activePart, modifiers, &update, time)
               : plugin->mouseUp(x, y, _activePart, modifiers, &update, time.frame);
            break;
        case Mouse::entered:
            v3 ? third->mouseEnteredWithPosition(x, y, modifiers, &update, time)
               : plugin->mouseEnteredWithPosition(x, y, modifiers, &update, time.frame);
            break;
        case Mouse::moved:
            v3 ? third->mouseMovedWithPosition(x, y, _activePart, modifiers, &update, time)
               : plugin->mouseMovedWithPosition(x, y, _activePart, modifiers, &update, time.frame);
            break;
        case Mouse::exited:
            v3 ? third->mouseExitedWithPosition(x, y, modifiers, &update, time)
               : plugin->mouseExitedWithPosition(x, y, modifiers, &update, time.frame);
            break;
        }
    }
    // Released before finishEvent(), so the locks are no longer held when the notification goes
    // out.
    if (locks)
        unlockCustomParameters();
    finishEvent(e, update);
}

void QVExtendaOnscreenControl::mouseDown(const ui::Event& e)
{
    // mouseUp() makes the same test, so a press that opens no capture is not followed by a release
    // that tries to close one.
    if (!_sharedBase())
        return;
    // One undo step for the whole drag, opened whether or not the press can
    // be handed on: the release closes it either way.
    if (_delegate) {
        _delegate->startCaptureModifiedChannels(QVLocalizedString(KWString("Quellix On Screen Control Change")));
        ++_startCaptureModifiedChannels;
    }
    mouseEvent(e, Mouse::down);
}

void QVExtendaOnscreenControl::mouseDragged(const ui::Event& e) { mouseEvent(e, Mouse::dragged); }

void QVExtendaOnscreenControl::mouseUp(const ui::Event& e)
{
    if (!_sharedBase())
        return;
    // The plug-in gets the release before the capture ends, so values it changes on release belong
    // to the same undo step as the drag. The count keeps a release without a press from ending a
    // capture that was not started here.
    mouseEvent(e, Mouse::up);
    if (_startCaptureModifiedChannels > 0 && _delegate) {
        _delegate->endCaptureModifiedChannels();
        --_startCaptureModifiedChannels;
    }
}

void QVExtendaOnscreenControl::mouseEntered(const ui::Event& e) { mouseEvent(e, Mouse::entered); }
void QVExtendaOnscreenControl::mouseMoved(const ui::Event& e) { mouseEvent(e, Mouse::moved); }
void QVExtendaOnscreenControl::mouseExited(const ui::Event& e) { mouseEvent(e, Mouse::exited); }

// The common path of the key events; the result tells whether the plug-in took the key. It is
// false when there is no plug-in, no character or no usable position.
bool QVExtendaOnscreenControl::keyEvent(const ui::Event& e, Key kind)
{
    if (!_sharedBase())
        return false;
    std::uint16_t key = 0;
    // A modifier change carries no character, so it skips this test and goes to the plug-in with
    // key 0.
    if (kind != Key::flags) {
        if (e.characters.empty())
            return false;
        key = firstUTF16Unit(e.characters);
    }
    // Read before setupEvent(), which overwrites _curModifiers with this event's flags; read
    // afterwards, the comparison below would find no change.
    const std::uint64_t previous = _curModifiers;
    double x = 0, y = 0;
    std::uint64_t modifiers = 0;
    if (!setupEvent(e, &x, &y, &modifiers))
        return false;
    // A modifier event goes to keyDown when its flags differ from those of the last event that was
    // set up, and to keyUp when they are equal.
    const bool down = kind == Key::down || (kind == Key::flags && e.modifierFlags != previous);
    // Key positions are divided once more by the object's size (not by
    // bounds without area).
    if (boundsHaveArea()) {
        x /= _bounds.width;
        y /= _bounds.height;
    }
    FxTime time{};
    CMTime rational = kCMTimeZero;
    _getExtendaTime(&time, &rational);
    bool update = false;
    bool handled = false;
    if (FxOnScreenControl* plugin = _plugin) {
        const bool v3 = plugin->capabilities() & kFxCapability_OnScreenControl_v3;
        auto* third = static_cast<FxOnScreenControl_v3*>(plugin);
        if (down)
            v3 ? third->keyDown(x, y, key, modifiers, &update, &handled, time)
               : plugin->keyDown(x, y, key, modifiers, &update, &handled, time.frame);
        else
            v3 ? third->keyUp(x, y, key, modifiers, &update, &handled, time)
               : plugin->keyUp(x, y, key, modifiers, &update, &handled, time.frame);
    }
    finishEvent(e, update);
    return handled;
}

bool QVExtendaOnscreenControl::keyDownOSC(const ui::Event& e) { return keyEvent(e, Key::down); }
bool QVExtendaOnscreenControl::keyUpOSC(const ui::Event& e) { return keyEvent(e, Key::up); }
bool QVExtendaOnscreenControl::oscFlagsChanged(const ui::Event& e) { return keyEvent(e, Key::flags); }

// ---------------------------------------------------------------------------
// Context menu and cursor

std::shared_ptr<ui::Menu> QVExtendaOnscreenControl::menuForEvent(const ui::Event& e)
{
    // Builds the context menu and decides whether it can offer tracking for the point parameter
    // under the pointer. That takes three things: a point channel at the position, a readable
    // value, and a shown point close enough to the pointer.
    QVExtendaSharedBase* base = _sharedBase();
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    if (!base || !delegate)
        return nullptr;
    // Cleared first, so a channel found for an earlier menu cannot be tracked from this one.
    _trackChannel = nullptr;
    double x = 0, y = 0;
    std::uint64_t modifiers = 0;
    if (setupEvent(e, &x, &y, &modifiers)) {
        // The copies start out as the input because convertPointFromSpace() leaves its targets
        // untouched when it returns early.
        double px = x, py = y;
        convertPointFromSpace(kFxDrawingCoordinates_SCREEN, x, y, kFxDrawingCoordinates_OBJECT, &px, &py);
        QVExtendaParameterHandler& handler = base->getParameterHandler();
        _trackChannel = handler.getPointChannel(px, py, _state->getTime());
        if (_trackChannel) {
            double vx = 0, vy = 0;
            if (handler.getXValue(&vx, &vy, _trackChannel->getID(), _state->getTime())) {
                double qx = vx, qy = vy;
                convertPointFromSpace(kFxDrawingCoordinates_OBJECT, vx, vy, kFxDrawingCoordinates_SCREEN, &qx,
                                      &qy);
                // The nearness test is made after converting the point back, so the permitted
                // distance is measured in the same space as x and y and not in fractions of the
                // object. Hidden parameters are excluded however close they are.
                if (std::hypot(x - qx, y - qy) > kTrackMenuDistance ||
                    (_trackChannel->getFlags() & kHiddenChannelFlags))
                    _trackChannel = nullptr;
            } else {
                _trackChannel = nullptr;
            }
        }
        finishEvent(e, false);
    }
    // The first part number is 0 when there is nothing to track, while the second is the active
    // part in both cases. _trackChannel stays set after the return, because menuAddTrack() needs
    // it once the user picks the command.
    return delegate->menuForEvent(e, _trackChannel ? _activePart : 0, _activePart, _menuTarget.get());
}

void QVExtendaOnscreenControl::menuAddTrack(void* sender)
{
    // The cast gives null for a channel that is not a 3D position or when none was found, and that
    // null is handed to the delegate. The channel is then forgotten, so one menu leads to at most
    // one track.
    if (QVOSCObjectDelegate* delegate = oscObjectDelegate())
        delegate->menuAddTrack(sender, dynamic_cast<QVChannelPosition3D*>(_trackChannel));
    _trackChannel = nullptr;
}

// A null name counts as the empty one. The new name is stored before anyone is told, so whoever
// reacts by asking the control for its cursor gets the new one.
void QVExtendaOnscreenControl::setCursor(const char* cursorName)
{
    const std::string cursor = cursorName ? cursorName : "";
    // Plug-ins may set the cursor again and again during a drag; an unchanged name ends here and
    // spares the notification and the rebuilding of cursor rectangles.
    if (cursor == _cursor)
        return;
    _cursor = cursor;
    QVExtendaSharedBase* base = _sharedBase();
    // For an effect that has a Plexa effect the notification is the whole job; the viewers below
    // are not touched.
    if (base && base->getPlexaEffect()) {
        rt::NotificationCenter::defaultCenter().post(RBOSCCursorChangedNotification, this);
        return;
    }
    auto* viewer = dynamic_cast<QVGLViewerOSC*>(_viewDelegate);
    if (!viewer) {
        // A player shows the cursor through its player view.
        if (ui::View* player = _viewerSpaces ? _viewerSpaces->playerView() : nullptr) {
            player->discardCursorRects();
            player->resetCursorRects();
        }
        return;
    }
    // The canvas keeps the cursor of the control under the pointer: this
    // control's new one replaces it there; otherwise its rectangles are
    // made again.
    if (viewer->hitControl() == this)
        viewer->setCursor(_cursor);
    else
        viewer->invalidateCursorRects();
}

// ---------------------------------------------------------------------------
// The plug-in's questions

void QVExtendaOnscreenControl::convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY,
                                                     std::uint32_t toSpace, double* toX, double* toY)
{
    // Equal spaces write nothing to toX and toY, so a caller has to put the point there
    // beforehand, as menuForEvent() does.
    if (fromSpace == toSpace)
        return;
    if (_canvas) {
        QVOSCObjectDelegate* delegate = oscObjectDelegate();
        if (!delegate || !delegate->getObjectManipulator())
            return;
        // On the canvas the bounds can change between two questions, so they are fetched anew for
        // each conversion. Otherwise the stored ones are used as they stand.
        _bounds = drawingBounds();
        _screenSpace = filterInScreenSpace();
    }
    const KWRect<double>& b = _bounds;
    int source = viewerSpaceOfPlugInSpace(fromSpace, "srcSpace");
    int destination = viewerSpaceOfPlugInSpace(toSpace, "dstSpace");
    double x = fromX;
    double y = fromY;
    // Plug-ins give object positions as fractions of the bounds, while the viewer works in object
    // units. With bounds starting at −100 and a width of 200, x = 0.25 becomes −50. OBJECT and
    // OBJECT_BOUNDS both arrive here as kObject and are treated alike.
    if (source == QVExtendaOSCViewer::kObject && boundsHaveArea()) {
        x = x * b.width + b.x;
        y = y * b.height + b.y;
    }
    // In screen space the bounds are the scene's, so the object's own transform must not be
    // applied and film takes the place of object. This has to follow the scaling above, which
    // recognises an object position by its source.
    if (_screenSpace) {
        if (source == QVExtendaOSCViewer::kObject)
            source = QVExtendaOSCViewer::kFilm;
        if (destination == QVExtendaOSCViewer::kObject)
            destination = QVExtendaOSCViewer::kFilm;
    }
    double u = 0;
    double v = 0;
    if (_viewerSpaces)
        _viewerSpaces->convertPoint(x, y, source, destination, &u, &v);
    // Tested on the plug-in's space and not on destination, which may have been switched to film
    // just above. The step reverses the scaling of the source: −50 with the same bounds gives (−50
    // + 100) / 200 = 0.25.
    const bool toObject = toSpace == static_cast<std::uint32_t>(kFxDrawingCoordinates_OBJECT) ||
                          toSpace == static_cast<std::uint32_t>(kFxDrawingCoordinates_OBJECT_BOUNDS);
    if (toObject && boundsHaveArea()) {
        u = (u - b.x) / b.width;
        v = (v - b.y) / b.height;
    }
    if (toX)
        *toX = u;
    if (toY)
        *toY = v;
}

double QVExtendaOnscreenControl::canvasZoom() { return _viewerSpaces ? _viewerSpaces->canvasZoom() : 1.0; }

double QVExtendaOnscreenControl::canvasPixelAspectRatio()
{
    // When the view already corrects for the pixel shape the plug-in is told 1, so the correction
    // is not made twice. The whole "or" is the condition of the choice, so a missing viewer also
    // gives 1.
    return !_viewerSpaces || _viewerSpaces->compensatesPixelAspectRatio() ? 1.0 : _viewerSpaces->pixelAspectRatio();
}

double QVExtendaOnscreenControl::backingScaleFactor()
{
    return _viewerSpaces ? _viewerSpaces->backingScaleFactor() : 1.0;
}

// Bounds for the plug-in in square-pixel units. Without a delegate they are the last stored ones;
// outside screen space they are the object's original bounds.
FxRectD QVExtendaOnscreenControl::objectBounds()
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    if (!delegate)
        return fxRect(_bounds);
    if (filterInScreenSpace()) {
        // No null test is needed here: filterInScreenSpace() has just found a filter through this
        // same delegate.
        QVSceneNode* node = delegate->getObjectManipulator()->getSceneNode();
        auto* scene = node ? dynamic_cast<QVScene*>(node->getScene()) : nullptr;
        if (scene && _state) {
            KWRect<double> r;
            scene->getBounds(&r, *_state);
            // Both the origin and the width are scaled, so the rectangle keeps its place about
            // zero: with p = 1.5, x = −360 and width 720 become −540 and 1080.
            const double p = scene->getPixelAspectRatio();
            r.x *= p;
            r.width *= p;
            return fxRect(r);
        }
    }
    return fxRect(delegate->getOriginalBounds());
}

// The bounds of what the effect works on. Negative sizes mean "no input", and inputWidth() turns
// them into 0 through truncatedSize().
FxRectD QVExtendaOnscreenControl::inputBounds()
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    QVObjectManipulator* object = delegate ? delegate->getObjectManipulator() : nullptr;
    const FxRectD none{0, 0, -1, -1};
    if (auto* filter = dynamic_cast<QVFxFilter*>(object)) {
        if (!_state)
            return none;
        if (filterInScreenSpace()) {
            QVSceneNode* node = filter->getSceneNode();
            auto* scene = node ? dynamic_cast<QVScene*>(node->getScene()) : nullptr;
            if (!scene)
                return none;
            KWRect<double> r;
            scene->getBounds(&r, *_state);
            return fxRect(r);
        }
        // A filter outside screen space measures the image that feeds it, widened by the pixel
        // aspect of that input's node and not by that of the filtered object.
        QVImageNode* input = filter->getInput();
        if (!input)
            return none;
        KWRect<double> r;
        input->getImageBounds(&r, *_state);
        const double p =
            QVExtendaParameterHandler::getPixelAspectRatioFromSceneNode(dynamic_cast<QVSceneNode*>(input));
        r.x *= p;
        r.width *= p;
        return fxRect(r);
    }
    // A generator has no input image, so its own object bounds stand in for one.
    if (dynamic_cast<QVFxGenerator*>(object))
        return objectBounds();
    return none;
}

double QVExtendaOnscreenControl::pixelAspectRatio()
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    return delegate ? delegate->getPixelAspectRatio() : 1.0;
}

// Reports sizes as whole numbers with the fraction cut off. Each target may be null, so a plug-in
// can ask for just the values it wants. In screen space the scene's size replaces the object's,
// provided there is a scene and a state.
void QVExtendaOnscreenControl::objectWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspect)
{
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    KWRect<double> r = delegate ? delegate->getOriginalBounds() : _bounds;
    if (delegate && filterInScreenSpace()) {
        QVSceneNode* node = delegate->getObjectManipulator()->getSceneNode();
        auto* scene = node ? dynamic_cast<QVScene*>(node->getScene()) : nullptr;
        if (scene && _state)
            scene->getBounds(&r, *_state);
    }
    if (width)
        *width = truncatedSize(r.width);
    if (height)
        *height = truncatedSize(r.height);
    if (pixelAspect)
        *pixelAspect = pixelAspectRatio();
}

void QVExtendaOnscreenControl::inputWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspect)
{
    const FxRectD r = inputBounds();
    if (width)
        *width = truncatedSize(r.width);
    if (height)
        *height = truncatedSize(r.height);
    if (pixelAspect)
        *pixelAspect = pixelAspectRatio();
}

// Gives the matrix from object units to view pixels. If the object, its transform node or the view
// is missing, the result is a default-constructed FxMatrix44.
FxMatrix44 QVExtendaOnscreenControl::objectToScreenTransform()
{
    FxMatrix44 out;
    QVOSCObjectDelegate* delegate = oscObjectDelegate();
    QVObjectManipulator* object = delegate ? delegate->getObjectManipulator() : nullptr;
    QVTransformNode* node = transformNode();
    if (!object || !node || !_viewDelegate)
        return out;
    KWMatrix44Tmpl<double> M;
    KWMatrix44Tmpl<double> V;
    if (filterInScreenSpace()) {
        // In screen space the object's placement plays no part: M stays as constructed, and the
        // film-to-view matrix does all the work.
        _viewDelegate->getFilmToView(V);
    } else {
        if (_state)
            node->getTransformMatrix(&M, *_state);
        QVExtendaSharedBase* base = _sharedBase();
        const double p = delegate->getPixelAspectRatio();
        // The scale stands to the right of M, so it widens the object's x before the object is
        // rotated or moved; on the left it would stretch the placed result along the world's x.
        // Setting one element relies on a new matrix being the identity.
        if (base && base->getPlexaEffect() && p != 1.0) {
            KWMatrix44Tmpl<double> S;
            S(0, 0) = p;
            M = M * S;
        }
        _viewDelegate->getWorldToView(V);
    }
    // The points are columns: M acts first and takes the object to the world, then V takes the
    // world to the view.
    const KWMatrix44Tmpl<double> VM = V * M;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out.m[r][c] = VM(r, c);
    return out;
}

// Translates plug-in spaces into the viewer's. Both object spaces share kObject, since their
// difference lies in the fractions and not in the viewer's transform.
int QVExtendaOnscreenControl::viewerSpaceOfPlugInSpace(std::uint32_t space, const char* which)
{
    switch (space) {
    case kFxDrawingCoordinates_SCREEN:
        return QVExtendaOSCViewer::kView;
    case kFxDrawingCoordinates_CANVAS:
        return QVExtendaOSCViewer::kWorld;
    case kFxDrawingCoordinates_OBJECT:
    case kFxDrawingCoordinates_OBJECT_BOUNDS:
        return QVExtendaOSCViewer::kObject;
    // An unknown number is logged with the name of the argument that carried it and is then
    // treated as the view space, so a bad request from a plug-in still gets an answer.
    default: {
        std::string message(__FILE__ ":");
        message.append(std::to_string(__LINE__)).append(": internal error: Invalid ").append(which).append(" ");
        rt::Log::error(message.append(std::to_string(space)));
        return QVExtendaOSCViewer::kView;
    }
    }
}

// Collects the plug-in's bits for the flags in the table; platform flags without an entry are
// dropped. Shift with Option gives the SHIFT and OPTION bits together.
std::uint64_t QVExtendaOnscreenControl::plugInModifiers(std::uint64_t platformFlags)
{
    static constexpr std::pair<std::uint64_t, std::uint64_t> kMap[] = {
        {kCapsLockFlag, kFxModifierKey_CAPS_LOCK}, {kShiftFlag, kFxModifierKey_SHIFT},
        {kControlFlag, kFxModifierKey_CONTROL},    {kOptionFlag, kFxModifierKey_OPTION},
        {kCommandFlag, kFxModifierKey_COMMAND},
    };
    std::uint64_t bits = 0;
    for (const auto& [platform, plugIn] : kMap)
        if (platformFlags & platform)
            bits |= plugIn;
    return bits;
}

// Chooses the position that suits the plug-in's drawing space; the caller supplies all three
// candidates and leaves unused ones at 0. CANVAS and unknown spaces keep the film position.
void QVExtendaOnscreenControl::eventPosition(std::uint32_t drawingCoordinates, double filmX, double filmY,
                                             double viewX, double viewY, double projectedX, double projectedY,
                                             double* x, double* y) const
{
    double px = filmX;
    double py = filmY;
    const KWRect<double>& b = _bounds;
    switch (drawingCoordinates) {
    case kFxDrawingCoordinates_SCREEN:
        px = viewX;
        py = viewY;
        break;
    case kFxDrawingCoordinates_OBJECT:
        px = projectedX;
        py = projectedY;
        // The inverse of the matrix draw() sets up for OBJECT, with the origin in the middle: for
        // a width of 200, 50 gives (50 + 100) / 200 = 0.75. Bounds without area would mean
        // dividing by zero, so the projected position is then passed on undivided.
        if (boundsHaveArea()) {
            px = (px + b.width / 2) / b.width;
            py = (py + b.height / 2) / b.height;
        }
        break;
    case kFxDrawingCoordinates_OBJECT_BOUNDS:
        px = projectedX;
        py = projectedY;
        // Measured from the corner of the bounds, as draw() does for this space: with b.x = −20
        // and a width of 200, 50 gives (50 + 20) / 200 = 0.35.
        if (boundsHaveArea()) {
            px = (px - b.x) / b.width;
            py = (py - b.y) / b.height;
        }
        break;
    default:
        break;
    }
    if (x)
        *x = px;
    if (y)
        *y = py;
}
