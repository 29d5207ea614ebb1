/*
 * Draws the outline of a selected element in one of three ways and stays out of mouse handling. A
 * flattened group with its effect selected has its corners clipped and mapped to view space here
 * on the CPU, while another such group leaves the mapping of its scene's frame to the GL modelview
 * matrix. Everything else goes to the delegate's own outline. Both group paths need the view
 * delegate to be a QVGLViewer.
 */
#include <Talvex/Viewer/OnScreenControls/QVSelectedOSC.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <kernwell/KWBox.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <vector>

namespace GLe = Rasterine::GLenums;

QV_REGISTER_CANVAS_CLASS(QVSelectedOSC);

QVSelectedOSC::QVSelectedOSC(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object,
                             QVChannelBase* channel)
    : HKOnScreenControl(host, view, object, channel)
{
}

QVSelectedOSC::~QVSelectedOSC() = default;

std::int32_t QVSelectedOSC::hitCheck(const ui::Event&)
{
    // The outline never captures the mouse.
    _activePart = 0;
    return 0;
}

void QVSelectedOSC::draw()
{
    auto* delegate = dynamic_cast<QVOSCObjectDelegate*>(_objDelegate);
    QVElement* element = delegate ? delegate->getElement() : nullptr;
    if (!element || HKIsSelecting())
        return;
    // The lock colour reaches the two group branches only; the element outline at the end passes
    // its own white.
    const QVOSCColor color = _locked ? QVOSCColor{1.0f, 0.0f, 0.0f, 1.0f} : QVOSCColor{1.0f, 1.0f, 1.0f, 1.0f};
    auto* group = dynamic_cast<QVGroup*>(element);
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    if (group && _effectSelected && viewer && group->isFlattened()) {
        // A flattened group: its local volume, seen through the camera.
        const QVRenderState state = delegate->getState();
        KWBox<double> box(1, -1, 1, -1, 1, -1);
        group->getLocalVolume(box, state);
        // Only the x and y extent is used. A box from -320 to 320 by -180 to 180 gives corners
        // (-320, 180), (320, 180), (320, -180), (-320, -180), in order round the frame.
        const double x = box.minX, y = box.minY, w = box.maxX - box.minX, h = box.maxY - box.minY;
        const KWVector2<double> corners[4] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
        KWVector2<double> edges[8];
        std::vector<bool> visible(4, true);
        group->clipOutline(delegate->getCamera(), state, corners, 4, edges, visible);
        KWMatrix44Tmpl<double> worldToView, t;
        viewer->getWorldToView(worldToView);
        group->getTransformMatrix(&t, state);
        const KWMatrix44Tmpl<double> m = worldToView * t;
        auto map = [&](const KWVector2<double>& p) {
            // The corners lie at z = 0, so column 2 of the matrix drops out. The division by ww
            // applies the perspective, and rounding comes after it, on view coordinates.
            const double ww = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
            return KWVector2<double>(QVOSCRoundToPixel((m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) / ww),
                                     QVOSCRoundToPixel((m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)) / ww));
        };
        std::vector<QVOSCSegment> lines;
        // Edge i runs from corner i to corner i + 1, with its clipped ends at edges[2i] and
        // edges[2i + 1]. It is left out only when both corners are hidden: with corner 0 alone
        // visible, edges 0 and 3 are drawn.
        for (std::size_t i = 0; i < 4; ++i)
            if (visible[i] || visible[(i + 1) % 4])
                lines.emplace_back(map(edges[2 * i]), map(edges[2 * i + 1]));
        Rasterine::GL gl;
        // The points are in view space already, so the modelview matrix must be the identity while
        // they are drawn.
        gl.matrixMode(GLe::kModelview);
        gl.pushMatrix();
        gl.loadIdentity();
        QVGLOSCLines(lines, color);
        gl.matrixMode(GLe::kModelview);
        gl.popMatrix();
        return;
    }
    if (group && _effectSelected && viewer) {
        // Any other group: the frame of its scene, centred on the origin in film space.
        QVScene* scene = viewer->getScene();
        // Without a scene the frame shrinks to a point at the origin. A 1920 by 1080 document runs
        // from (-960, -540) to (960, 540).
        const double w = scene ? viewer->getDocumentWidth() : 0.0;
        const double h = scene ? viewer->getDocumentHeight() : 0.0;
        const double x = -w / 2, y = -h / 2;
        const KWVector2<double> c1(x, y + h), c2(x + w, y + h), c3(x + w, y), c4(x, y);
        KWMatrix44Tmpl<double> f;
        viewer->getFilmToViewTransform(f);
        double m[16];
        // GL reads matrices column by column, so f(0, 3), the x translation, lands in m[12].
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[4 * c + r] = f(r, c);
        Rasterine::GL gl;
        gl.matrixMode(GLe::kModelview);
        gl.pushMatrix();
        gl.loadMatrixd(m);
        QVGLOSCLines({{c1, c2}, {c2, c3}, {c3, c4}, {c4, c1}}, color);
        // Selected again so that the pop acts on the modelview stack whichever mode the drawing
        // left current.
        gl.matrixMode(GLe::kModelview);
        gl.popMatrix();
        return;
    }
    delegate->drawElementOutline(1.0f, 1.0f, 1.0f);
}
