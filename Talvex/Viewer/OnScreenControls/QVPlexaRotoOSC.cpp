#include <Talvex/Viewer/OnScreenControls/QVPlexaRotoOSC.h>

#include <Talvex/Behaviors/QVShapeBehavior.h>
#include <Talvex/CompositorObject/QVRotoshape.h>
#include <Talvex/CompositorObject/QVScene.h>
#include <Talvex/RenderEngine/QVRenderState.h>
#include <Talvex/UI/QVCanvasClassRegistry.h>
#include <Talvex/Viewer/HKHostDelegate.h>
#include <Talvex/Viewer/QVGLViewer.h>
#include <Contourkit/QVShape.h>

QV_REGISTER_CANVAS_CLASS(QVPlexaRotoOSC);

QVPlexaRotoOSC::~QVPlexaRotoOSC() = default;

namespace {

QVScene* rotoSceneOf(HKHostDelegate* host)
{
    auto* viewer = dynamic_cast<QVGLViewer*>(host);
    return viewer ? viewer->getScene() : nullptr;
}

} // namespace

QVRotoshape* QVPlexaRotoOSC::validate(QVRotoshape* shape)
{
    QVScene* scene = rotoSceneOf(_delegate);
    if (!shape || !scene)
        return shape;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (static_cast<QVSceneNode*>(*it) == shape)
            return shape;
    return nullptr;
}

bool QVPlexaRotoOSC::shouldDisplayOSC()
{
    QVRotoshape* shape = getRotoshape();
    if (!shape)
        return true;
    const std::int32_t kind = shape->getShape().getInterpolation();
    if (kind == QVShape::kEllipse || kind == QVShape::kRectangle)
        return false;
    if (!rotoSceneOf(_delegate))
        return true;
    for (QVBehavior* behavior : shape->getBehaviors())
        if (auto* b = dynamic_cast<QVShapeBehavior*>(behavior); b && b->isSelected())
            return false;
    return true;
}

void QVPlexaRotoOSC::draw()
{
    if (shouldDisplayOSC())
        QVRotoshapeOnscreenControl::draw();
}

std::int32_t QVPlexaRotoOSC::hitCheck(const ui::Event& e)
{
    if (!shouldDisplayOSC())
        return _activePart = 0;
    return QVRotoshapeOnscreenControl::hitCheck(e);
}

bool QVPlexaRotoOSC::hitAnotherShape(const ui::Event& e)
{
    QVScene* scene = rotoSceneOf(_delegate);
    QVRenderState* state = _delegate ? _delegate->renderState() : nullptr;
    if (!scene || !state)
        return false;
    const KWVector2<float> point = _delegate ? _delegate->filmCoords2DForEvent(&e) : KWVector2<float>(0, 0);
    auto* viewer = dynamic_cast<QVGLViewer*>(_delegate);
    const VxCamera* camera = viewer ? viewer->getCamera() : nullptr;
    bool hit = false;
    for (auto it = scene->begin_all(); it != scene->end_all(); ++it)
        if (auto* shape = dynamic_cast<QVRotoshape*>(static_cast<QVSceneNode*>(*it))) {
            KWVector3<double> at(0, 0, 0);
            if (shape->hitCheck(point, *state, camera, at, 0))
                hit = true;
        }
    return hit;
}
