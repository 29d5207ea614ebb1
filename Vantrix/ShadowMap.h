#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPlane.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBRef.h>

#include <cstdint>

class NBNode;

/// A scene element as shadow maps name it: two 32-bit words, the first 0
/// for no element.
struct VX_EXPORT VxLightElementID {
    std::int32_t first = 0;
    std::int32_t second = 0;

    VxLightElementID() = default;
    VxLightElementID(std::int32_t a, std::int32_t b) : first(a), second(b) {}
    /// The low word first, then the high word.
    static VxLightElementID fromElement(std::uint64_t id)
    {
        return VxLightElementID(static_cast<std::int32_t>(static_cast<std::uint32_t>(id & 0xFFFFFFFFu)),
                                static_cast<std::int32_t>(static_cast<std::uint32_t>(id >> 32)));
    }
    bool operator==(const VxLightElementID& o) const { return first == o.first && second == o.second; }
    bool operator!=(const VxLightElementID& o) const { return !(*this == o); }
};

/// A caster's element and the resolution scale of its shadow map.
struct VX_EXPORT VxLightScaledElementID {
    VxLightElementID id;
    double scale = 1.0;
};

/// The plane carried by m: its equation as a row vector times m⁻¹. False,
/// leaving out as it was, when m is singular.
VX_EXPORT bool transformPlane(const KWMatrix44Tmpl<double>& m, const KWPlane<double>& plane, KWPlane<double>& out);

/// One shadow caster as one light sees it from one cube face: the rendered
/// map and the matrices that place it.
class VX_EXPORT ShadowMap {
public:
    ShadowMap();
    ShadowMap(std::uint32_t lightID, std::uint32_t face, const VxLightElementID& casterID, const NBRef<NBNode>& node,
              const KWMatrix44Tmpl<double>& casterToWorld, const KWMatrix44Tmpl<double>& worldToMap,
              const KWMatrix44Tmpl<double>& worldToLightEye, double nearDepth, double farDepth,
              const KWRect<double>& rect, const VxPolygon& casterPolygon, const KWRect<double>& casterRect,
              bool filterCastShadows);
    ShadowMap(const ShadowMap& other);
    ShadowMap& operator=(const ShadowMap& other);
    ~ShadowMap();

    /// Moves the map from the old world space into the one m maps it to.
    /// The identity does nothing; the caster polygon's points stay.
    ShadowMap& operator*=(const KWMatrix44Tmpl<double>& m);

    std::uint32_t lightID = 0;
    std::uint32_t face = 0;
    VxLightElementID casterID;
    NBRef<NBNode> node;
    KWMatrix44Tmpl<double> casterToWorld;
    KWMatrix44Tmpl<double> worldToMap;
    KWMatrix44Tmpl<double> worldToLightEye;
    double nearDepth = 0;
    double farDepth = 0;
    KWRect<double> rect{0, 0, -1, -1};
    VxPolygon casterPolygon;
    /// The caster's bounds in its own space; a negative size is empty.
    KWRect<double> casterRect{0, 0, -1, -1};
    bool filterCastShadows = false;
};
