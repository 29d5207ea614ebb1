#include <Talvex/Viewer/OnScreenControls/QVOSCObjectDelegate.h>

#include <Talvex/Channels/QVChannelSceneNode.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/HKViewDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>

#include <handlewick/HKOnScreenControl.h>

#include <rasterine/GL.h>

#include <vector>

QVOSCObjectDelegate::QVOSCObjectDelegate(QVChannelBase* channel, HKHostDelegate* host, HKViewDelegate* view)
    : _channel(channel), _host(host), _view(view)
{
}

QVOSCObjectDelegate::~QVOSCObjectDelegate() = default;

QVSceneNode* QVOSCObjectDelegate::getSceneNode()
{
    return _channel ? QVChannelSceneNode::getSceneNodeFromChan(_channel) : nullptr;
}

QVElement* QVOSCObjectDelegate::getObjectManipulator() { return getElement(); }

QVElement* QVOSCObjectDelegate::getElement() { return dynamic_cast<QVElement*>(getSceneNode()); }

void QVOSCObjectDelegate::drawElementOutline(QVElement* element, const QVRenderState& state,
                                             const KWMatrix44Tmpl<double>& viewTransformation,
                                             const std::optional<QVOSCColor>& color)
{
    if (!element || HKIsSelecting())
        return;
    KWMatrix44Tmpl<double> t;
    element->getTransformMatrix(&t, state);
    const KWMatrix44Tmpl<double> m = viewTransformation * t;
    KWRect<double> bounds(0, 0, -1, -1);
    element->getBounds(&bounds, state);
    const double x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
    const KWVector2<double> corners[4] = {{x, y + h}, {x + w, y + h}, {x + w, y}, {x, y}};
    KWVector2<double> segments[8];
    std::vector<bool> visible(4, true);
    const VxCamera* camera = nullptr;
    if (auto* viewer = dynamic_cast<QVGLViewer*>(_view))
        camera = viewer->getCamera();
    element->clipOutline(camera, state, corners, 4, segments, visible);
    auto map = [&](const KWVector2<double>& p) {
        const double ww = m(3, 0) * p.x + m(3, 1) * p.y + m(3, 3);
        const double vx = (m(0, 0) * p.x + m(0, 1) * p.y + m(0, 3)) / ww;
        const double vy = (m(1, 0) * p.x + m(1, 1) * p.y + m(1, 3)) / ww;
        return KWVector2<double>(QVOSCRoundToPixel(vx), QVOSCRoundToPixel(vy));
    };
    std::vector<QVOSCSegment> lines;
    for (int i = 0; i < 4; ++i)
        if (visible[static_cast<std::size_t>(i)] || visible[static_cast<std::size_t>((i + 1) % 4)])
            lines.emplace_back(map(segments[2 * i]), map(segments[2 * i + 1]));
    Rasterine::GL gl;
    gl.matrixMode(0x1700);
    gl.pushMatrix();
    gl.loadIdentity();
    QVGLOSCLines(lines, color);
    gl.matrixMode(0x1700);
    gl.popMatrix();
}

void QVOSCObjectDelegate::drawElementOutline(float red, float green, float blue)
{
    QVElement* element = getElement();
    QVRenderState* state = _host ? _host->renderState() : nullptr;
    if (!element || !state || !_view)
        return;
    KWMatrix44Tmpl<double> w;
    _view->getWorldToView(w);
    drawElementOutline(element, *state, w, QVOSCColor{red, green, blue, 1.0f});
}
