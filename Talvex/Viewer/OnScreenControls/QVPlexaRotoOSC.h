#pragma once

#include <Talvex/Application/QVNotificationManager.h>
#include <Talvex/UI/state/QVSnap.h>
#include <Talvex/Viewer/OnScreenControls/QVRotoshapeOnscreenControl.h>
#include <Talvex/Viewer/OnScreenControls/QVShapeOSC.h>

class QVDocument;

/// What the canvas's three shape controls share: they observe the viewer's
/// document from their making until they go, forget a shape that left the
/// scene (a scene change with the shape owned by no shape node), and tell
/// whether a click falls on any shape of the scene.
class QV_EXPORT QVShapeControlObservation : public QVNotificationManager::QVInterfaceObserver {
public:
    ~QVShapeControlObservation() override;
    bool isObserving() const { return _isObserving; }

protected:
    /// Registers with the host's document (when it has one).
    void startObserving(HKHostDelegate* host);
    void stopObserving();
    /// Whether some shape node of the host's scene is shape (YES without a scene).
    static bool sceneOwns(HKHostDelegate* host, QVRotoshape* shape);
    /// Whether the event's canvas point hits any shape of the host's scene.
    static bool hitsAnyShape(HKHostDelegate* host, HKViewDelegate* view, const ui::Event& e);

private:
    QVDocument* _observed = nullptr;
    bool _isObserving = false;
};

/// The canvas's control of free shapes (Bézier, B-spline and linear): it
/// shows for shapes that are neither ellipses nor rectangles while no shape
/// behaviour of the shape is selected, and while a vertex is dragged the
/// vertex snaps to the vertices of the scene's shapes (never to itself).
class QV_EXPORT QVPlexaRotoOSC : public QVRotoshapeOnscreenControl, public QVShapeControlObservation {
public:
    QVPlexaRotoOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVPlexaRotoOSC() override;

    /// The shape unchanged while some shape node of the viewer's scene owns
    /// it (or without a scene); null once none does.
    QVRotoshape* validate(QVRotoshape* shape) override;
    /// On a scene change, drops a shape no shape node owns any more.
    void notify(std::uint32_t flags) override;
    virtual bool shouldDisplayOSC();
    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    /// Whether the event's canvas point hits any shape of the scene (every
    /// shape is tested, this control's own too).
    bool hitAnotherShape(const ui::Event& e);

    /// Snap bounds of the drag (film space), from calculateSnapBounds.
    void calculateSnapBounds(const ui::Event& e) override;
    double startX() const { return _startX; }
    double startY() const { return _startY; }
    double startBoundsX1() const { return _startBoundsX1; }
    double startBoundsX2() const { return _startBoundsX2; }
    double startBoundsY1() const { return _startBoundsY1; }
    double startBoundsY2() const { return _startBoundsY2; }

protected:
    void setupSnapping(bool start) override;
    void cleanupSnapping() override;
    void snapFilmPoint(KWVector2<double>& film) override;

private:
    double _startX = 0, _startY = 0;
    double _startBoundsX1 = 0, _startBoundsX2 = -1, _startBoundsY1 = 0, _startBoundsY2 = -1;
    /// The vertex lines of the other shapes and this one's other vertices
    /// (film space), gathered at the press.
    QVSnapSet _snapTargets;
    bool _snapping = false;
};

/// The canvas's control of ellipse shapes (curve type 4).
class QV_EXPORT QVPlexaSuperEllipseOSC : public QVSuperEllipseOSC, public QVShapeControlObservation {
public:
    QVPlexaSuperEllipseOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                           QVChannelBase* channel);
    ~QVPlexaSuperEllipseOSC() override;
    QVRotoshape* validate(QVRotoshape* shape) override;
    void notify(std::uint32_t flags) override;
    virtual bool shouldDisplayOSC();
    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    bool hitAnotherShape(const ui::Event& e);
};

/// The canvas's control of rectangle shapes (curve type 5).
class QV_EXPORT QVPlexaRectangleOSC : public QVRectangleOSC, public QVShapeControlObservation {
public:
    QVPlexaRectangleOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~QVPlexaRectangleOSC() override;
    QVRotoshape* validate(QVRotoshape* shape) override;
    void notify(std::uint32_t flags) override;
    virtual bool shouldDisplayOSC();
    void draw() override;
    std::int32_t hitCheck(const ui::Event& e) override;
    bool hitAnotherShape(const ui::Event& e);
};
