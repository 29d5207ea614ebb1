/*
 * Builds a group with its own renderer for equirectangular output and a geode showing that
 * renderer's image. Both constructors create the renderer, then the geode that wraps it, and
 * finish in setUpGroup, which needs the renderer to exist.
 */
#include <Vantrix/Vx3DGroupForEquirect.h>

#include <Vantrix/VxGeode.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightSet.h>
#include <Vantrix/VxRenderer.h>
#include <Vantrix/VxSimpleCamera.h>

#include <kernwell/KWException.h>

namespace {

KWPtr<VxRenderer> equirectMakeRenderer() { return KWMakePtr<VxRenderer>(); }

KWPtr<VxGeode> equirectMakeGeode(const KWPtr<VxRenderer>& renderer)
{
    return KWMakePtr<VxGeode>(KWPtr<VxImageSource>(renderer));
}

} // namespace

Vx3DGroupForEquirect::Vx3DGroupForEquirect(const KWPtr<const VxCamera>& camera, const VxLightSet& lights, int width,
                                           int height)
{
    if (!camera)
        throw KWNullPointerException();
    _renderer = equirectMakeRenderer();
    _geode = equirectMakeGeode(_renderer);
    setUpGroup(*camera, lights, width, height);
}

// The bool is not read; it only tells this overload from the deleted copy constructor.
Vx3DGroupForEquirect::Vx3DGroupForEquirect(const Vx3DGroupForEquirect& other, bool)
    : VxGroup(other)
{
    // The group part as a light-only copy: every field, and only the lights
    // among the children (shared, in order).
    KWArray<KWPtr<VxSceneObject>> lights;
    for (const KWPtr<VxSceneObject>& child : other.children()) {
        if (dynamic_cast<VxLight*>(child.get()) != nullptr) {
            // Grows by one and fills the last slot, which keeps the lights in their original
            // order.
            lights.resize(lights.count() + 1, lights.count() + 1);
            lights[lights.count() - 1] = child;
        }
    }
    // Replaces the full child list that the VxGroup copy brought along.
    _children = lights;
    _renderer = equirectMakeRenderer();
    _geode = equirectMakeGeode(_renderer);
    // The settings are read back from the other group's renderer, as the group keeps no copy of
    // them. Its camera can be dereferenced because setUpGroup has set one.
    const VxRenderer& from = *other._renderer;
    setUpGroup(*from.getCamera(), from.getLightSet(), from.getEquirectWidth(), from.getEquirectHeight());
}

Vx3DGroupForEquirect::~Vx3DGroupForEquirect() = default;

void Vx3DGroupForEquirect::setUpGroup(const VxCamera& camera, const VxLightSet& lights, int width, int height)
{
    // The renderer starts with an empty scene of its own; this group's children are not added
    // here.
    KWPtr<VxGroup> scene = KWMakePtr<VxGroup>();
    scene->setLayerOrder(false);
    _renderer->setScene(KWPtr<VxSceneObject>(scene));
    // A fresh camera object per group, so a light-only copy does not share its camera with the
    // group it came from.
    KWPtr<VxSimpleCamera> copy = KWMakePtr<VxSimpleCamera>();
    copy->copy(camera);
    _renderer->setCamera(KWPtr<VxCamera>(copy));
    _renderer->setLightSet(lights);
    _renderer->applyRenderToEquirect(width, height);
}

KWPtr<VxGroup> Vx3DGroupForEquirect::createCopyWithJustLights(bool first) const
{
    if (first)
        return KWPtr<VxGroup>(new Vx3DGroupForEquirect(*this, true));
    return VxGroup::createCopyWithJustLights(first);
}

const char* Vx3DGroupForEquirect::className() const { return "Vx3DGroupForEquirect"; }
