#include <Talvex/CompositorObject/QVGroup.h>

#include <Talvex/RenderEngine/QVRenderState.h>

void QVGroup::transformToLocal(QVTransformNode* node) { bakeNode(node, true); }
void QVGroup::transformToGlobal(QVTransformNode* node) { bakeNode(node, false); }
void QVGroup::bakeNode(QVTransformNode*, bool) {}
void QVGroup::computeLocalTranslation(QVChannelPosition3D&, int, std::vector<double>&, QVRenderState&) {}
void QVGroup::computeGlobalTranslation(QVChannelPosition3D&, int, std::vector<double>&, QVRenderState&) {}
void QVGroup::computeLocalScale(QVTransformNode*, QVChannel&, int, std::vector<double>&, QVRenderState&) {}
void QVGroup::computeGlobalScale(QVTransformNode*, QVChannel&, int, std::vector<double>&, QVRenderState&) {}
void QVGroup::computeLocalRotation(QVTransformNode*, QVChannelRotation3D&, std::vector<QVGroupKeyframe>&,
                                   QVRenderState&, bool&)
{
}
void QVGroup::computeGlobalRotation(QVTransformNode*, QVChannelRotation3D&, std::vector<QVGroupKeyframe>&,
                                    QVRenderState&, bool&)
{
}
void QVGroup::setKeypoints(QVChannel&, const std::vector<double>&) {}
void QVGroup::setKeypoints(QVChannelRotation3D&, const std::vector<QVGroupKeyframe>&) {}

void QVGroup::ungroupDescendants(bool transform)
{
    QVSceneNode* owner = getParent();
    QVScene* scene = getScene();
    while (!_descendants.empty()) {
        QVSceneNode* child = _descendants.front();
        removeDescendant(child);
        if (transform)
            transformToGlobal(dynamic_cast<QVTransformNode*>(child));
        if (owner) {
            owner->addDescendantBefore(child, this);
            if (auto* group = dynamic_cast<QVGroup*>(owner); group && transform)
                group->transformToLocal(dynamic_cast<QVTransformNode*>(child));
        } else if (scene) {
            scene->addRootNodeBefore(child, this);
        } else {
            delete child;
        }
    }
}
