#pragma once

// A leaf scene object for the scene tests: a box of given extent that answers
// casts by meeting the plane z = 0 of its own space, and text helpers for
// golden prints.

#include <Vantrix/VxSceneInstance.h>
#include <Vantrix/VxSceneObject.h>

#include <kernwell/KWPtr.h>

#include <ostream>
#include <regex>
#include <string>

namespace vxscene_test {

class BoxObject : public VxSceneObject {
public:
    explicit BoxObject(const KWBox<double>& b = KWBox<double>()) : box(b) {}

    void localBoundingBox(KWBox<double>& out) const override { out = box; }
    KWVector4<double> plane() const override { return KWVector4<double>(0, 0, 1, 0); }
    VxRayHit cast(const KWRay3<double>& worldRay, VxSceneInstance* instance) override
    {
        // Like every object, the leaf casts in its own space.
        VxRayHit hit;
        KWMatrix44Tmpl<double> inverse;
        if (!inverse.invert(transform, 0))
            return hit;
        KWRay3<double> ray = worldRay;
        ray.transform(inverse);
        if (ray.direction.z == 0)
            return hit;
        const double t = -ray.origin.z / ray.direction.z;
        if (t < 0)
            return hit;
        hit.hit = true;
        hit.point = transform.transform(ray.origin + ray.direction * t);
        hit.distance = (hit.point - worldRay.origin).length();
        if (instance)
            hit.instance = KWPtr<VxSceneInstance>(new VxSceneInstance(*instance));
        return hit;
    }

    KWBox<double> box;
};

using KWMath::translation;

/// The print with every composite order replaced by "#": the numbers depend
/// on how many objects the process made before.
inline std::string masked(const std::string& text)
{
    static const std::regex order("compositeOrder=-?[0-9]+");
    return std::regex_replace(text, order, "compositeOrder=#");
}

} // namespace vxscene_test
