#pragma once

#include <Talvex/TalvexExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWQuat.h>
#include <kernwell/KWVector2.h>

#include <nimbrel/core/NBRef.h>
#include <rasterine/TextureHandle.h>

#include <array>
#include <optional>

class NBGLRenderer;
struct NBGLTexture;
class NBNode;
class QVViewPainterViewer;

/// Puts the viewer's last frame on screen: every draw builds a graph over
/// the frame (headset re-projection when mirroring, placement, view mode,
/// canvas, gamut clip, display conversion, dither) and renders it with the
/// painter's own GL renderer into the current framebuffer. Main thread
/// only, with the viewer's context current.
class QV_EXPORT QVNimbrelViewPainter {
public:
    /// The renderer is made on the context current now.
    explicit QVNimbrelViewPainter(QVViewPainterViewer* viewer);
    ~QVNimbrelViewPainter();
    QVNimbrelViewPainter(const QVNimbrelViewPainter&) = delete;
    QVNimbrelViewPainter& operator=(const QVNimbrelViewPainter&) = delete;

    /// Draws one frame; without a frame, clears to the canvas background.
    void draw();
    /// The graph `draw` renders, null when the viewer has no frame.
    NBRef<NBNode> buildGraph() const;
    /// Rendered-image pixels to view pixels, with whole-pixel placement and
    /// upside-down textures flipped.
    KWMatrix44Tmpl<double> getTransform() const;
    /// The whole-pixel move `transform` is (no scale, turn or tilt), or none.
    static std::optional<KWVector2<int>> wholePixelShift(const KWMatrix44Tmpl<double>& transform);

    /// The rotation matrix (row by row) of the product of the headset's two
    /// rotations; the identity when both are zero.
    static std::array<float, 9> headsetRotation(const KWQuat<double>& defaultRotation,
                                                const KWQuat<double>& currentRotation);
    NBGLRenderer* renderer() const { return _renderer.get(); }
    /// What the last `draw` with a frame rendered (the viewer presents it);
    /// null after a draw without one.
    const NBRef<NBGLTexture>& lastOutput() const { return _lastOutput; }

private:
    QVViewPainterViewer* _viewer;
    NBRef<NBGLRenderer> _renderer;
    NBRef<NBGLTexture> _lastOutput;
    /// Owns the name of `_lastOutput`, which the renderer hands over.
    Rasterine::TextureHandle _lastOutputHandle;
};
