/*
 * One constructor does the work and the other two only cast their node to a group and delegate to
 * it. It records what it replaced in the render parameters, and the destructor puts that back. The
 * parameters are held by plain pointer, so they must outlive this object. Where several are alive
 * on the same parameters, they must end in reverse order of creation, since each restores what it
 * found.
 */
#include <Talvex/CompositorObject/Render360GroupAsEquirectSentry.h>

#include <Talvex/CompositorObject/QVGroup.h>
#include <Talvex/CompositorObject/QVImageNode.h>
#include <Talvex/CompositorObject/QVRenderNode.h>
#include <Talvex/CompositorObject/QVSceneCamera.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <Vantrix/VxSimpleCamera.h>
#include <kernwell/KWQuat.h>

namespace {

// A camera with every setting of `camera` at `params`' time, unturned. A
// scene camera adaptor is read through a second adaptor pinned at that time.
KWPtr<VxCamera> unturnedCopy(const VxCamera& camera, const QVRenderParams& params)
{
    KWPtr<VxSimpleCamera> copy = KWMakePtr<VxSimpleCamera>();
    if (const auto* adaptor = dynamic_cast<const QVSceneCamera*>(&camera)) {
        // A separate adaptor for the same scene node takes the pinned time, so the caller's
        // adaptor keeps its own time setting.
        QVSceneCamera pinned(adaptor->getScene(), adaptor->getNodeID());
        pinned.setCurrentTime(false);
        pinned.setTime(params.getTime());
        copy->copy(pinned);
    } else {
        copy->copy(camera);
    }
    // Must follow the copy, which would otherwise bring the original's rotation back.
    copy->setRotation(KWQuat<double>());
    return copy;
}

} // namespace

Render360GroupAsEquirectSentry::Render360GroupAsEquirectSentry(QVGroup* group, QVRenderParams& params)
    : _params(&params)
{
    // Returning here leaves _active false, which makes the destructor skip the restore.
    if (!group || group->getDimensionType() != QVGroup::kDimension360)
        return;
    _active = true;
    QVRenderState& state = params.getRenderState();
    _saved360 = state.get360();
    state.set360(true);
    // The slot is remembered so that the original returns to the one it came from. With neither
    // camera set it stays 0, and only the 360 switch is changed.
    if (params.getActiveCamera()) {
        _slot = 1;
        _original = params.getActiveCamera();
    } else if (params.getCamera()) {
        _slot = 2;
        _original = params.getCamera();
    }
    // _original keeps a reference to the replaced camera, so it stays alive while the copy
    // occupies its slot.
    if (_slot == 1)
        params.setActiveCamera(unturnedCopy(*_original, params));
    else if (_slot == 2)
        params.setCamera(unturnedCopy(*_original, params));
}

Render360GroupAsEquirectSentry::Render360GroupAsEquirectSentry(QVRenderNode* node, QVRenderParams& params)
    : Render360GroupAsEquirectSentry(dynamic_cast<QVGroup*>(node), params)
{
}

// A null node passes through both casts as null and so leaves the parameters unchanged.
Render360GroupAsEquirectSentry::Render360GroupAsEquirectSentry(QVImageNode* node, QVRenderParams& params)
    : Render360GroupAsEquirectSentry(dynamic_cast<QVGroup*>(static_cast<QVRenderNode*>(node)), params)
{
}

Render360GroupAsEquirectSentry::~Render360GroupAsEquirectSentry()
{
    if (!_active)
        return;
    _params->getRenderState().set360(_saved360);
    if (_slot == 1)
        _params->setActiveCamera(_original);
    else if (_slot == 2)
        _params->setCamera(_original);
}
