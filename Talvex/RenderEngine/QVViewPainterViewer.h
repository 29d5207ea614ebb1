#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWRect.h>

#include <memory>

class KWBitmap;
class QVDocument;
class QVViewerState;
class RSTexture;
class VxCamera;

/// What the canvas view painter asks of the viewer it draws for.
class QV_EXPORT QVViewPainterViewer {
public:
    virtual ~QVViewPainterViewer();

    virtual QVDocument* getDocument() const = 0;
    virtual QVViewerState* getViewerState() const = 0;
    /// The colour space of the viewer's window (the display's).
    virtual KWColorSpaceHandle windowColorSpace() const = 0;
    /// The last rendered frame as a texture or a bitmap; either may be empty.
    virtual std::shared_ptr<RSTexture> getRenderTexture() const = 0;
    virtual std::shared_ptr<KWBitmap> getRenderBitmap() const = 0;
    /// The rendered region; its origin is where the frame lies.
    virtual KWRect<int> roi() const = 0;
    /// The drawing area in view pixels.
    virtual KWRect<double> getPixelBounds() const = 0;
    virtual bool isExposeEnabled() const = 0;
    /// The headset's rotations, scalar first; all zero without a headset.
    virtual KWQuat<double> getHMDDefaultRotation() const = 0;
    virtual KWQuat<double> getCurrentHMDRotation() const = 0;
    /// The viewer's camera; may be null.
    virtual const VxCamera* getCamera() const = 0;
    virtual KWRect<double> getViewGate() const = 0;
    virtual KWRect<double> renderGate() const = 0;
    virtual KWRect<int> renderBounds() const = 0;
    virtual KWMatrix44Tmpl<double> renderPixelTransform() const = 0;
    virtual void getImageToViewTransform(KWMatrix44Tmpl<double>& out) const = 0;
    virtual bool fullView() const = 0;
};
