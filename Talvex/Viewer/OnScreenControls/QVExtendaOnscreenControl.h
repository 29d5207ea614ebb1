#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

#include <handlewick/HKOnScreenControl.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <string>

class FxOnScreenControl;
class QVExtendaSharedBase;
namespace ui {
class Responder;
class View;
}
class QVOSCObjectDelegate;
class QVRenderState;
class QVTransformNode;
struct FxPlugInClassEntry;
union FxTime;

/// The canvas as an onscreen control of a plug-in sees it: conversion of a
/// point between the viewer's spaces.
class QV_EXPORT QVExtendaOSCViewer {
public:
    /// The viewer's spaces.
    enum Space : int { kObject = 0, kWorld = 1, kFilm = 2, kView = 3 };
    virtual ~QVExtendaOSCViewer();
    /// (x, y, 0) from space `from` to `to`, written to (u, v).
    virtual void convertPoint(double x, double y, int from, int to, double* u, double* v) const = 0;
    /// The canvas's zoom; 1 here.
    virtual double canvasZoom() const { return 1.0; }
    /// The pixel aspect ratio the canvas shows the document with, and
    /// whether it compensates it (shows pixels square); 1 and false here.
    virtual double pixelAspectRatio() const { return 1.0; }
    virtual bool compensatesPixelAspectRatio() const { return false; }
    /// Device pixels per view point; 1 here.
    virtual double backingScaleFactor() const { return 1.0; }
    /// The view of a player that is no view itself (a viewer showing its
    /// picture in a view of its own): the view whose cursor rectangles show
    /// the control's cursor. Null here (the canvas is its own view).
    virtual ui::View* playerView() const { return nullptr; }
};

/// The canvas's onscreen control of one plug-in filter or generator whose
/// plug-in is served by an onscreen-control plug-in (a bundle entry naming
/// the plug-in's UUID under "supportedPlugins"). It makes the onscreen-
/// control plug-in's object with the instance's API manager, has it draw
/// over the canvas and hands it the canvas's mouse and key events, each
/// time with the render state and the object's bounds refreshed, the
/// position in the space the plug-in draws in and the viewer's time in the
/// plug-in's time form. For the length of each call it is registered with
/// the instance for the four onscreen-control protocols and answers them:
/// conversion between the plug-in's spaces, the canvas's zoom, pixel aspect
/// ratio and backing scale, the object's and its input's bounds, the
/// object-to-screen matrix and the cursor. A drag (down to up) is one undo
/// step.
///
/// Made without delegates (a viewer interface only) it is the conversions
/// alone: the bounds and the screen-space flag are then the ones set.
class QV_EXPORT QVExtendaOnscreenControl : public HKOnScreenControl, public QVExtendaAPIObject,
                                           public FxOnScreenControlAPI, public FxOnScreenControlAPI_v2,
                                           public FxOnScreenControlAPI_v3, public FxOnScreenControlAPI_v4 {
public:
    QV_EXTENDA_PROTOCOLS(FxOnScreenControlAPI, FxOnScreenControlAPI_v2, FxOnScreenControlAPI_v3,
                         FxOnScreenControlAPI_v4)

    /// Platform modifier flags.
    static constexpr std::uint64_t kCapsLockFlag = 0x10000;
    static constexpr std::uint64_t kShiftFlag = 0x20000;
    static constexpr std::uint64_t kControlFlag = 0x40000;
    static constexpr std::uint64_t kOptionFlag = 0x80000;
    static constexpr std::uint64_t kCommandFlag = 0x100000;
    /// How far (view pixels) a right click may lie from a point parameter
    /// for the context menu to offer tracking it.
    static constexpr double kTrackMenuDistance = 12.0;

    /// The conversions alone, over `viewer` (none: every answer of the
    /// viewer is (0, 0)).
    explicit QVExtendaOnscreenControl(const QVExtendaOSCViewer* viewer);
    /// The canvas's control for the plug-in filter or generator owning
    /// `channel`: finds the onscreen-control plug-in that serves its plug-in
    /// and makes its object; without one the control draws nothing.
    QVExtendaOnscreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel);
    /// Closes an undo capture still open, lets the plug-in's object go.
    ~QVExtendaOnscreenControl() override;
    QVExtendaOnscreenControl(const QVExtendaOnscreenControl&) = delete;
    QVExtendaOnscreenControl& operator=(const QVExtendaOnscreenControl&) = delete;

    /// Whether an onscreen-control plug-in serves the plug-in of the
    /// object owning `channel` (never while its scene is being read).
    static bool validate(QVChannelBase* channel);
    /// The plug-in instance of the object owning `channel`, or null.
    static QVExtendaSharedBase* sharedBaseOfChannel(QVChannelBase* channel);

    /// The edited object's bounds (x, y, width, height); (0, 0, −1, −1) until set.
    void setBounds(const KWRect<double>& bounds) { _bounds = bounds; }
    const KWRect<double>& bounds() const { return _bounds; }
    /// Whether the filter applies in screen space (object space is then the
    /// viewer's film space). Refreshed from the object on the canvas.
    void setAppliesInScreenSpace(bool on) { _screenSpace = on; }

    /// Plug-in space s → viewer space: 0 → view, 1 → world, 2 and 3 → object;
    /// any other number is logged as an internal error and taken as view.
    static int viewerSpaceOfPlugInSpace(std::uint32_t space, const char* which);
    /// The plug-in's modifier bits of platform modifier flags.
    static std::uint64_t plugInModifiers(std::uint64_t platformFlags);

    /// The onscreen-control plug-in's object (null when none serves).
    FxOnScreenControl* plugInControl() const { return _plugin; }
    /// The undo captures opened by a press and not closed yet.
    std::int32_t openCaptures() const { return _startCaptureModifiedChannels; }
    /// The platform modifier flags of the last event set up.
    std::uint64_t currentModifiers() const { return _curModifiers; }

    // ---- the canvas's calls ----
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;
    void mouseEntered(const ui::Event& e) override;
    void mouseMoved(const ui::Event& e) override;
    void mouseExited(const ui::Event& e) override;
    bool keyDownOSC(const ui::Event& e) override;
    bool keyUpOSC(const ui::Event& e) override;
    bool oscFlagsChanged(const ui::Event& e) override;
    /// The object's context menu: its track item offered for the point
    /// parameter within kTrackMenuDistance of the click.
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e) override;
    /// The menu's track item: the object tracks the offered point.
    void menuAddTrack(void* sender);
    /// The point parameter the context menu offers to track (null for none).
    QVChannelBase* trackChannel() const { return _trackChannel; }
    bool postRedisplayOnActivePartChange() override { return true; }
    /// The plug-in's cursor (empty: the canvas's own).
    std::string getDefaultCursor() override { return _cursor; }
    std::string getCursor() const { return _cursor; }
    std::string getCursorWithEvent(const ui::Event&) override { return _cursor; }

    // ---- FxOnScreenControlAPI ----
    /// Point conversion between the plug-in's spaces. Both object spaces
    /// are normalised to the bounds' corner, into and out of them alike, so
    /// a point converted out and back comes home. Bounds without area leave
    /// the object-space step out (no division by zero or −1).
    void convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY, std::uint32_t toSpace,
                               double* toX, double* toY) override;
    // ---- FxOnScreenControlAPI_v2 ----
    /// The viewer's zoom (1 without a viewer).
    double canvasZoom() override;
    /// 1 while the viewer compensates the pixel aspect ratio, else its
    /// pixel aspect ratio (1 without a viewer).
    double canvasPixelAspectRatio() override;
    /// The object's original bounds; for a filter applied in screen space
    /// the scene's bounds, x and width times the scene's pixel aspect ratio.
    FxRectD objectBounds() override;
    /// A filter's input image's bounds (x and width times its pixel aspect
    /// ratio), the scene's for one applied in screen space; a generator's
    /// object bounds; (0, 0, −1, −1) for anything else.
    FxRectD inputBounds() override;
    double pixelAspectRatio() override;
    /// The sizes are truncated; a negative size (no input) is reported as 0.
    void objectWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio) override;
    void inputWidth(std::uint64_t* width, std::uint64_t* height, double* pixelAspectRatio) override;
    /// The object's space (its transform at the render state, with the
    /// object's pixel aspect ratio inside the editing application) through
    /// the viewer's world-to-view; film-to-view for a filter applied in
    /// screen space; the identity for objects of other kinds.
    FxMatrix44 objectToScreenTransform() override;
    // ---- FxOnScreenControlAPI_v3 ----
    double backingScaleFactor() override;
    // ---- FxOnScreenControlAPI_v4 ----
    /// Keeps the plug-in's cursor and has the canvas show it.
    void setCursor(const char* cursorName) override;

    /// Around the mouse-down, drag and up calls: the plug-in's parameters
    /// need no lock of their own here (events and draws share the main
    /// thread), so both do nothing.
    void lockCustomParameters() {}
    void unlockCustomParameters() {}

    /// The event position the plug-in receives for its drawing space:
    /// `view` for 0, `film` for 1 and other values, and for 2 and 3 the
    /// position projected onto the object's plane, normalised about the
    /// object's origin (2) or its bounds' corner (3).
    void eventPosition(std::uint32_t drawingCoordinates, double filmX, double filmY, double viewX, double viewY,
                       double projectedX, double projectedY, double* x, double* y) const;

    /// The transform node of the edited object (a filter's scene node, or
    /// the generator itself), or null.
    QVTransformNode* transformNode();
    /// The render state of the last draw or event (null before).
    QVRenderState* renderState() const { return _state; }

private:
    bool boundsHaveArea() const { return _bounds.width > 0 && _bounds.height > 0; }
    QVOSCObjectDelegate* oscObjectDelegate() const;
    /// The plug-in instance behind the object delegate, or null.
    QVExtendaSharedBase* _sharedBase() const;
    /// Whether the edited object is a plug-in filter applied in screen space.
    bool filterInScreenSpace() const;
    /// The object's bounds as the draw and the conversions take them.
    KWRect<double> drawingBounds() const;
    /// Fills `time` with the viewer's time in the plug-in's form; a
    /// rational time is written to `storage`, which `time` then points at.
    void _getExtendaTime(FxTime* time, CMTime* storage);
    /// Position and modifiers of `e` for the plug-in; NO when the event
    /// cannot be handed on. Registers the control until finishEvent.
    bool setupEvent(const ui::Event& e, double* x, double* y, std::uint64_t* modifiers);
    void finishEvent(const ui::Event& e, bool update);
    void registerProtocols(QVExtendaSharedBase* base);
    void unregisterProtocols(QVExtendaSharedBase* base);
    /// Calls a mouse method of the plug-in with the event set up.
    enum class Mouse { down, dragged, up, entered, moved, exited };
    void mouseEvent(const ui::Event& e, Mouse kind);
    /// Calls a key method; the plug-in's handled flag.
    enum class Key { down, up, flags };
    bool keyEvent(const ui::Event& e, Key kind);

    class CanvasViewer;
    std::unique_ptr<QVExtendaOSCViewer> _ownViewer;
    /// What the context menu's items are aimed at ("menuAddTrack:").
    std::unique_ptr<ui::Responder> _menuTarget;
    const QVExtendaOSCViewer* _viewerSpaces = nullptr;
    QVRenderState* _state = nullptr;
    KWRect<double> _bounds;
    FxOnScreenControl* _plugin = nullptr;
    const FxPlugInClassEntry* _pluginClass = nullptr;
    std::uint64_t _curModifiers = 0;
    std::string _cursor;
    QVChannelBase* _trackChannel = nullptr;
    std::int32_t _startCaptureModifiedChannels = 0;
    KWString _pluginClassName;
    bool _screenSpace = false;
    bool _canvas = false;
};
