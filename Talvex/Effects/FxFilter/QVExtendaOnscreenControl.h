#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Effects/FxFilter/QVExtendaAPIObject.h>

#include <kernwell/KWRect.h>

#include <cstdint>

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
};

/// Hosts the onscreen-control object of a plug-in for one plug-in filter or
/// generator: answers the plug-in's onscreen-control protocols (any version
/// of the four), converts points between the plug-in's drawing spaces and
/// the viewer's, and turns event positions and modifier flags into the
/// plug-in's forms. Without a viewer the viewer's answer is (0, 0).
class QV_EXPORT QVExtendaOnscreenControl : public QVExtendaAPIObject, public FxOnScreenControlAPI,
                                           public FxOnScreenControlAPI_v2, public FxOnScreenControlAPI_v3,
                                           public FxOnScreenControlAPI_v4 {
public:
    QV_EXTENDA_PROTOCOLS(FxOnScreenControlAPI, FxOnScreenControlAPI_v2, FxOnScreenControlAPI_v3,
                         FxOnScreenControlAPI_v4)

    /// Platform modifier flags.
    static constexpr std::uint64_t kCapsLockFlag = 0x10000;
    static constexpr std::uint64_t kShiftFlag = 0x20000;
    static constexpr std::uint64_t kControlFlag = 0x40000;
    static constexpr std::uint64_t kOptionFlag = 0x80000;
    static constexpr std::uint64_t kCommandFlag = 0x100000;

    explicit QVExtendaOnscreenControl(const QVExtendaOSCViewer* viewer) : _viewer(viewer) {}

    /// The edited object's bounds (x, y, width, height); (0, 0, −1, −1) until set.
    void setBounds(const KWRect<double>& bounds) { _bounds = bounds; }
    const KWRect<double>& bounds() const { return _bounds; }
    /// Whether the filter applies in screen space (object space is then the
    /// viewer's film space).
    void setAppliesInScreenSpace(bool on) { _screenSpace = on; }

    /// Plug-in space s → viewer space: 0 → view, 1 → world, 2 and 3 → object;
    /// any other number is logged as an internal error and taken as view.
    static int viewerSpaceOfPlugInSpace(std::uint32_t space, const char* which);
    /// The plug-in's modifier bits of platform modifier flags.
    static std::uint64_t plugInModifiers(std::uint64_t platformFlags);

    /// Point conversion between the plug-in's spaces. Both object spaces
    /// are normalised to the bounds' corner, into and out of them alike, so
    /// a point converted out and back comes home. Bounds without area leave
    /// the object-space step out (no division by zero or −1).
    void convertPointFromSpace(std::uint32_t fromSpace, double fromX, double fromY, std::uint32_t toSpace,
                               double* toX, double* toY) override;
    /// The viewer's zoom (1 without a viewer).
    double canvasZoom() override { return _viewer ? _viewer->canvasZoom() : 1.0; }
    /// 1 while the viewer compensates the pixel aspect ratio, else its
    /// pixel aspect ratio (1 without a viewer).
    double canvasPixelAspectRatio() override
    {
        return !_viewer || _viewer->compensatesPixelAspectRatio() ? 1.0 : _viewer->pixelAspectRatio();
    }
    double backingScaleFactor() override { return _viewer ? _viewer->backingScaleFactor() : 1.0; }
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

private:
    bool boundsHaveArea() const { return _bounds.width > 0 && _bounds.height > 0; }

    const QVExtendaOSCViewer* _viewer = nullptr;
    KWRect<double> _bounds;
    bool _screenSpace = false;
};
