#pragma once

// The onscreen-control kit's base class.
//
// Every canvas tool, onscreen control and overlay is an HKOnScreenControl:
// the viewer that hosts it talks to all three through the same messages
// (hitCheck, the mouse and key handlers, draw).
//
// Where the delegates live. The host, view and object delegates are
// interfaces of the core framework (Talvex/Viewer/HKHostDelegate.h,
// HKViewDelegate.h, HKObjectDelegate.h): they speak of scenes, channels,
// render states and cameras, which this kit below the framework cannot see.
// So the kit keeps them as forward-declared pointers and never calls them;
// the framework's subclasses do. The only thing the kit itself needs of the
// view it draws in (the film-to-view transform, the view's pixel size and
// backing scale) it asks through HKDrawingSpace below, which the framework's
// view delegate also implements and hands over with HKSetDrawingSpaceResolver.

#include <handlewick/HandlewickExport.h>

#include <paneline/QVUIObject.h>

#include <ui/Accessibility.h>

#include <kernwell/KWRect.h>

#include <cmtime/CMTime.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HKHostDelegate;
class HKObjectDelegate;
class HKViewDelegate;
class QVChannelBase;

namespace ui {
struct Event;
class Menu;
class MenuItem;
class View;
} // namespace ui

/// What a control's drawing needs of the view it draws in.
class HK_EXPORT HKDrawingSpace {
public:
    virtual ~HKDrawingSpace();
    /// The film-to-view transform as a GL matrix (column-major, the order
    /// glLoadMatrixd takes), mapping film coordinates to view GL pixels.
    virtual void filmToViewGLMatrix(double out[16]) = 0;
    /// The view's drawable size in GL pixels.
    virtual int drawingPixelWidth() = 0;
    virtual int drawingPixelHeight() = 0;
    /// Backing pixels per point (2 on a high-density screen).
    virtual double drawingBackingScale() = 0;
    /// The view the controls draw in.
    virtual ui::View* drawingView() = 0;
    /// The event's pointer in the view's GL pixels (y up).
    virtual void eventToViewPixels(const ui::Event& e, double& x, double& y) = 0;
};

/// Maps a view delegate to its drawing space; the framework installs it once.
using HKDrawingSpaceResolver = HKDrawingSpace* (*)(HKViewDelegate*);
HK_EXPORT void HKSetDrawingSpaceResolver(HKDrawingSpaceResolver resolver);
HK_EXPORT HKDrawingSpace* HKDrawingSpaceOf(HKViewDelegate* view);

/// Drawing properties the host may pass to renderWithDrawProperties (the
/// canvas passes none).
struct HKDrawProperties;

/// How hitCheck picks: by GL selection on the current context, by the
/// kit's CPU recorder of the same GL calls (used when no context is
/// current), or automatically (GL when a context is current).
enum class HKPickMode { automatic, gl, cpu };
HK_EXPORT void HKSetPickMode(HKPickMode mode);
HK_EXPORT HKPickMode HKGetPickMode();

/// Whether the drawing going on is a picking pass (GL_RENDER_MODE is
/// GL_SELECT, on GL or under the CPU recorder).
HK_EXPORT bool HKIsSelecting();

class HK_EXPORT HKOnScreenControl : public QVUIObject, public ui::AccessibilityElement {
public:
    /// Stores the three delegates and the channel (none for overlays).
    HKOnScreenControl(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                      QVChannelBase* channel);
    ~HKOnScreenControl() override;

    /// Keeps obj alive as long as this control.
    void retainObject(std::shared_ptr<void> obj);
    template <class T>
    T* retainObject(std::unique_ptr<T> obj)
    {
        T* raw = obj.get();
        retainObject(std::shared_ptr<void>(std::move(obj)));
        return raw;
    }

    /// Draws the control with the current GL context: in film space when
    /// _drawInFilmSpace is set, in view pixels otherwise. props is none on
    /// the canvas.
    virtual void renderWithDrawProperties(const HKDrawProperties* props);

    /// The part under the event's pointer (0 for none), also stored as the
    /// active part. The kit's answer draws the control in selection mode
    /// around the pointer and takes the name of the primitive hit (of
    /// several, the nearest in depth when isActivePartClosestObjectPicked,
    /// else the last one drawn).
    virtual std::int32_t hitCheck(const ui::Event& e);
    /// The selection pick of the event (a sweep or a click), for controls
    /// that keep a selection of their own; the base keeps none.
    virtual void select(const ui::Event& e);
    void setActivePart(std::int32_t part) { _activePart = part; }

    // Overridable, called by the viewer; each base answer is neutral.
    virtual void draw();
    virtual void mouseDown(const ui::Event& e);
    virtual void mouseDragged(const ui::Event& e);
    virtual void mouseUp(const ui::Event& e);
    virtual void mouseMoved(const ui::Event& e);
    virtual void mouseEntered(const ui::Event& e);
    virtual void mouseExited(const ui::Event& e);
    virtual void rightMouseDown(const ui::Event& e);
    virtual void rightMouseDragged(const ui::Event& e);
    virtual void rightMouseUp(const ui::Event& e);
    virtual bool needsRightMouseEvents();
    /// Key handlers answer whether they consumed the event.
    virtual bool keyDownOSC(const ui::Event& e);
    virtual bool keyUpOSC(const ui::Event& e);
    virtual bool oscFlagsChanged(const ui::Event& e);
    /// A context menu for the event, or none.
    virtual std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& e);
    virtual bool validateMenuItem(const ui::MenuItem& item);
    /// Whether the control takes the event wherever it is on the canvas.
    virtual bool activeOnFullCanvas(const ui::Event& e);
    /// Offered every event the tool got; answers whether it used it.
    virtual bool acceptPassiveEvent(const ui::Event& e);
    /// A cursor name for the event, or empty for none.
    virtual std::string getCursorWithEvent(const ui::Event& e);
    virtual std::string getDefaultCursor();
    /// The name of the control's (or tool's) image, or empty for none.
    virtual std::string getImageName();
    /// The view of the control's options, or null for none (its options,
    /// if any, are a panel its interface component makes).
    virtual ui::View* getOptionsView();
    virtual std::int32_t getActivePart();
    virtual HKOnScreenControl* getAssociatedOSC();
    virtual HKObjectDelegate* objectDelegate();
    virtual void setOutlineOnly(bool on);
    virtual void setLocked(bool on);
    virtual void setEffectSelected(bool on);
    virtual bool showSelectedOSC();
    virtual void updateTip();
    virtual void setDisplayOffsetX(double x, double y);
    virtual bool postRedisplayOnActivePartChange();
    virtual bool isActivePartClosestObjectPicked();
    virtual bool is3DOSC();
    /// Whether a drag on the control records keys while the project plays.
    virtual bool handleRecordWhilePlayback();
    virtual bool isDependentOnBounds();
    virtual void willBeRemoved();
    /// Whether the control can show transform points for its object (the
    /// base cannot).
    virtual bool canEnableTransformPoints();
    /// Transforms the control's selected points at the time (the base has
    /// none to transform).
    virtual void transformPointsWithTime(const CMTime& time);

    // Forwarded by the viewer from the edit tool and the canvas module.
    virtual void mouseIsDownInEditTool(bool down);
    virtual void initSelectionInOSC(void* object);
    /// Whether the control keeps a selection of its own to clear.
    virtual bool respondsToClearSelection();
    virtual void clearSelection();
    /// The edit menu's Select All, Deselect All and Delete, offered to the
    /// canvas's controls before the document takes them: whether the control
    /// took the command for a selection of its own (the base takes none).
    virtual bool selectAllInOSC();
    virtual bool selectNoneInOSC();
    virtual bool deleteInOSC();
    virtual bool updateSelectionInOSC(void* object, double x, double y, double width, double height);

    /// What assistive technology reads for the part under the pointer: its
    /// name (empty: the control names no part there, the base names none)
    /// and its rectangle in the view's pixels (y up; empty for none).
    virtual std::string accessibilityHandleName() const;
    virtual KWRect<double> activeHandleRect();
    /// The control as an accessibility element: role "handle", description
    /// the name of the active part, position and size the active part's
    /// rectangle on the screen, enabled, parent the viewer, no children.
    /// Ignored while it names no part.
    ui::AccessibilityValue accessibilityAttributeValue(ui::AccessibilityAttribute attribute) override;
    bool accessibilityIsIgnored() override;

    /// The control's place among the canvas's overlays and controls (0 in
    /// the base; larger draws later).
    virtual int getDrawingOrder();
    /// Replaces the object delegate the control edits through (not owned:
    /// retain it with retainObject when the control should keep it).
    void setObjectDelegate(HKObjectDelegate* object) { _objDelegate = object; }

    HKHostDelegate* hostDelegate() const { return _delegate; }
    HKViewDelegate* viewDelegate() const { return _viewDelegate; }
    /// Hands the control to another host or view (a canvas whose active
    /// viewer changed gives its tools to the new one).
    void setHostDelegate(HKHostDelegate* host) { _delegate = host; }
    void setViewDelegate(HKViewDelegate* view) { _viewDelegate = view; }
    QVChannelBase* channel() const { return _channel; }
    ui::View* viewerView() const { return _viewer; }
    void setViewerView(ui::View* view) { _viewer = view; }
    bool drawsInFilmSpace() const { return _drawInFilmSpace; }
    /// Whether draw is called in film space (the film-to-view transform
    /// applied first) or in view pixels.
    void setDrawInFilmSpace(bool on) { _drawInFilmSpace = on; }

    /// Names the primitives that follow (glLoadName on the current pass).
    static void loadName(unsigned name);
    static void pushName(unsigned name);
    static void popName();

    /// The pointer of e in the view's GL pixels (y up), from the drawing
    /// space; (0, 0) without one.
    virtual void pointerInViewPixels(const ui::Event& e, double& x, double& y);

protected:

    HKHostDelegate* _delegate = nullptr;
    HKViewDelegate* _viewDelegate = nullptr;
    HKObjectDelegate* _objDelegate = nullptr;
    ui::View* _viewer = nullptr;
    std::int32_t _activePart = 0;
    bool _drawInFilmSpace = false;

private:
    QVChannelBase* _channel = nullptr;
    std::vector<std::shared_ptr<void>> _retained;
};

/// Backing pixels per point of the view being drawn (1 outside drawing);
/// used as the line width of canvas lines.
HK_EXPORT float HKGetBackingScaleFactor();
/// Sets the backing scale HKGetBackingScaleFactor answers (the kit sets it
/// around each render and hit check).
HK_EXPORT void HKSetBackingScaleFactor(float scale);

/// Sets the GL state controls expect when they draw: blending on with
/// source alpha over one minus source alpha, depth test off, line and point
/// smoothing off, texturing off, line width = the backing scale.
HK_EXPORT void HKSetContextAttributes();
