/*
 * Wraps a drawer so that what it draws is cut by the mask of a list of seams. Drawing routes the
 * inner drawer through a temporary VxMaskBlender, which asks back for the mask; the mask is built
 * on first use and then cached. Holding out another seam or splitting by an intersection creates
 * new wrappers with copied seam lists, while most other queries go straight to the inner drawer.
 */
#include <Vantrix/VxMaskDrawer.h>

#include <Vantrix/VxDrawerCollector.h>
#include <Vantrix/VxIntersection.h>
#include <Vantrix/VxMaskBlender.h>
#include <Vantrix/VxMultiBlender.h>
#include <Vantrix/VxPlaneSplit.h>
#include <Vantrix/VxSeam.h>

#include <nimbrel/core/NBNode.h>

#include <cstdio>

VxMaskDrawer::VxMaskDrawer(VxDrawer* d) : drawer(d) { setParent(d); }

VxMaskDrawer::VxMaskDrawer(VxDrawer* d, VxSeam* seam) : drawer(d)
{
    setParent(d);
    seams.append(seam);
}

VxMaskDrawer::~VxMaskDrawer()
{
    // Gives back the reference that getMask() took when it cached the node.
    if (mask)
        mask->Release();
}

void VxMaskDrawer::draw(VxBlender& blender)
{
    VxMaskBlender masked(&blender, this);
    if (drawer)
        drawer->draw(masked);
}

VxDrawer* VxMaskDrawer::holdOut(VxSeam* seam, VxDrawerCollector* collector)
{
    // The new wrapper shares the inner drawer but has its own seam list, so this object's seams
    // and cached mask stay unchanged. Without a collector, the returned pointer is the only one
    // handed out.
    auto* more = new VxMaskDrawer(drawer);
    for (int i = 0; i < seams.count(); ++i)
        more->seams.append(seams[i]);
    more->seams.append(seam);
    if (collector)
        collector->add(more);
    return more;
}

VxPolygon* VxMaskDrawer::getBounds() { return drawer->getBounds(); }
bool VxMaskDrawer::isPlanar() { return drawer->isPlanar(); }
KWVector4<double> VxMaskDrawer::getPlane() { return drawer->getPlane(); }
void VxMaskDrawer::setPlane(const KWVector4<double>& plane) { drawer->setPlane(plane); }
VxSceneObject* VxMaskDrawer::getSceneObject() { return drawer->getSceneObject(); }
int VxMaskDrawer::getFilterIntersections() { return drawer->getFilterIntersections(); }
KWBlendMode VxMaskDrawer::getBlendMode() { return drawer->getBlendMode(); }
bool VxMaskDrawer::defocus(KWMatrix44Tmpl<double>* matrix, VxDofInfo* info) { return drawer->defocus(matrix, info); }

void VxMaskDrawer::intersect(VxIntersection& intersection)
{
    // The inner drawer has to go first, since the loop below wraps the results found in the
    // shards.
    drawer->intersect(intersection);
    if (seams.count() == 0)
        return;
    for (VxShard* shard : intersection.shards) {
        if (!shard || !shard->result)
            continue;
        auto* piece = new VxMaskDrawer(shard->result);
        // Replaces the parent set by the constructor, so the piece hangs under this wrapper
        // instead of under the shard's drawer.
        piece->setParent(this);
        if (intersection.collector)
            intersection.collector->add(piece);
        for (int i = 0; i < seams.count(); ++i)
            piece->seams.append(seams[i]);
        shard->result = piece;
    }
}

VxString VxMaskDrawer::name()
{
    VxString n("mask(");
    if (drawer)
        n.append(drawer->name());
    n.append(")", 1);
    return n;
}

void VxMaskDrawer::dump(const VxString& prefix)
{
    std::fprintf(stderr, "%smask[%d]\n", prefix.c_str(), seams.count());
    VxString inner(prefix);
    inner.append("  m ", 4);
    if (drawer)
        drawer->dump(inner);
}

NBNode* VxMaskDrawer::getMask(NBRenderer* renderer)
{
    // Once built, the mask is returned whatever renderer is passed, and seams appended later do
    // not change it.
    if (mask)
        return mask;
    NBRef<NBNode> made;
    if (seams.count() == 0) {
        made = NBMakeRef<NBNode>();
    } else {
        VxMultiBlender union_(1.0f);
        union_.setRenderer(renderer);
        for (int i = 0; i < seams.count(); ++i)
            union_.add(NBRef<NBNode>(seams[i]->getMask()), static_cast<KWBlendMode>(0), 1.0, false, false,
                       KWPtr<KWBlendOptions>());
        made = union_.getOutput();
    }
    mask = made.get();
    // The local reference ends with this function, so the cached raw pointer needs its own.
    // Callers receive a borrowed pointer.
    if (mask)
        mask->Retain();
    return mask;
}
