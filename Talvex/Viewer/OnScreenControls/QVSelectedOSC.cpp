#include <Talvex/Viewer/OnScreenControls/QVSelectedOSC.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/OnScreenControls/QVGLOSCDrawing.h>
#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <rasterine/GL.h>

#include <vector>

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
    const QVOSCColor color = _locked ? QVOSCColor{1.0f, 0.0f, 0.0f, 1.0f} : QVOSCColor{1.0f, 1.0f, 1.0f, 1.0f};
    auto* group = dynamic_cast<QVGroup*>(element);
    auto* viewer = dynamic_cast<QVGLViewer*>(_viewDelegate);
    if (group && _effectSelected && viewer) {
        // The frame of the group's scene, centred on the origin in film space.
        QVScene* scene = viewer->getScene();
        const double w = scene ? viewer->getDocumentWidth() : 0.0;
        const double h = scene ? viewer->getDocumentHeight() : 0.0;
        const double x = -w / 2, y = -h / 2;
        const KWVector2<double> c1(x, y + h), c2(x + w, y + h), c3(x + w, y), c4(x, y);
        KWMatrix44Tmpl<double> f;
        viewer->getFilmToViewTransform(f);
        double m[16];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                m[4 * c + r] = f(r, c);
        Rasterine::GL gl;
        gl.matrixMode(0x1700);
        gl.pushMatrix();
        gl.loadMatrixd(m);
        QVGLOSCLines({{c1, c2}, {c2, c3}, {c3, c4}, {c4, c1}}, color);
        gl.matrixMode(0x1700);
        gl.popMatrix();
        return;
    }
    delegate->drawElementOutline(1.0f, 1.0f, 1.0f);
}
