#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxPolygon.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWWorkingColorVector.h>

#include <cstdint>
#include <utility>

/// How one image-bearing object takes light and shadows: a value record
/// copied by value, filled by the core for each lit element and stored by
/// the geode in its light filter.
class VX_EXPORT VxMaterialProperties {
public:
    VxMaterialProperties();
    VxMaterialProperties(const VxMaterialProperties& other);
    /// Copies every field; the matrix is skipped on self-assignment.
    VxMaterialProperties& operator=(const VxMaterialProperties& other);
    ~VxMaterialProperties();

    /// Depth range (near, far) of a rectangle at z = 0 under the matrix, as
    /// −z of its corners. Near starts at the largest double and far at the
    /// smallest positive one, so far is never negative.
    static std::pair<double, double> getZExtent(const KWMatrix44Tmpl<double>& m, const KWRect<double>& rect);
    /// The same for `bounds`.
    std::pair<double, double> getZExtent(const KWMatrix44Tmpl<double>& m) const;

    KWWorkingColorVector colorA;
    uint64_t reservedA = 0;
    KWWorkingColorVector colorB;
    uint64_t reservedB = 0;
    KWWorkingColorVector colorC;
    KWWorkingColorVector specularColor;
    uint64_t reservedC = 0;
    double shininess = 0.0;
    bool flagA = true;
    bool specular = false;
    /// The surface takes light (the geode writes its own lit flag here).
    bool lit = false;
    bool flagB = false;
    bool ignoreAlpha = false;
    bool castsShadows = false;
    bool receivesShadows = false;
    bool shadowsOnly = false;
    bool filterCastShadows = false;
    KWVector2<double> shadowScale{1.0, 1.0};
    KWRect<double> bounds;
    VxPolygon polygon;
    /// The scene element (the geode writes its own identifier here).
    uint64_t elementID = 0;
    KWMatrix44Tmpl<double> matrix;
};
