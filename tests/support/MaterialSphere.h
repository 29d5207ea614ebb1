#pragma once

// A latitude-longitude sphere for drawing materials, with the scene set up
// the way the solid renderer sets it: the page's root matrix and eye
// position, the view and its inverse, and each light's uniforms from its
// kind, colour, intensity and direction (ambient lights fill "ambient",
// directional ones "diffuse" and the direction as a w = 0 position, both
// starting from (0, 0, 0, 1)). The geometry side answers which normal and
// position the rasteriser interpolates under a pixel, so that tests can
// evaluate a material's shading at sampled fragments on the processor.

#include <Vantrix/VxContext.h>
#include <Vantrix/VxLight.h>
#include <Vantrix/VxLightInfo.h>
#include <Vantrix/VxMaterial.h>
#include <Vantrix/Shading/YDProgram.h>

#include <kernwell/KWBitmap.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace plexa::test {

class MaterialSphere {
public:
    using V3 = std::array<double, 3>;

    MaterialSphere(int rings, int segments)
    {
        const double pi = 3.14159265358979323846;
        for (int i = 0; i <= rings; ++i)
            for (int j = 0; j <= segments; ++j) {
                const double t = pi * i / rings;
                const double f = 2 * pi * j / segments;
                points.push_back({std::sin(t) * std::cos(f), std::sin(t) * std::sin(f), std::cos(t)});
            }
        for (int i = 0; i < rings; ++i)
            for (int j = 0; j < segments; ++j) {
                const int a = i * (segments + 1) + j, b = a + 1, c = a + segments + 2, d = a + segments + 1;
                triangles.push_back({a, b, c});
                triangles.push_back({a, c, d});
            }
    }

    /// Immediate-mode triangles: each vertex is its own unit normal.
    void draw(Rasterine::GL& gl) const
    {
        gl.begin(Rasterine::GLenums::kTriangles);
        for (const auto& t : triangles)
            for (int k : t) {
                const V3& p = points[static_cast<std::size_t>(k)];
                gl.normal3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
                gl.vertex3f(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]));
            }
        gl.end();
    }

    /// At (x, y) of the sphere scaled by s and seen along −z: the front-most
    /// triangle under the point, its vertex normals mixed by the point's
    /// barycentric weights (normalised) and the interpolated object-space
    /// position (unit sphere). False outside the sphere.
    bool fragmentAt(double x, double y, double s, V3& normal, V3& position) const
    {
        double bestZ = -1e9;
        bool found = false;
        for (const auto& t : triangles) {
            const V3& a = points[static_cast<std::size_t>(t[0])];
            const V3& b = points[static_cast<std::size_t>(t[1])];
            const V3& c = points[static_cast<std::size_t>(t[2])];
            const double det = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
            if (std::fabs(det) < 1e-12)
                continue;
            const double px = x / s - a[0], py = y / s - a[1];
            const double u = (px * (c[1] - a[1]) - (c[0] - a[0]) * py) / det;
            const double v = ((b[0] - a[0]) * py - px * (b[1] - a[1])) / det;
            if (u < -1e-9 || v < -1e-9 || u + v > 1 + 1e-9)
                continue;
            const double z = a[2] + u * (b[2] - a[2]) + v * (c[2] - a[2]);
            if (z <= bestZ)
                continue;
            bestZ = z;
            found = true;
            for (std::size_t k = 0; k < 3; ++k)
                position[k] = a[k] + u * (b[k] - a[k]) + v * (c[k] - a[k]);
        }
        if (!found)
            return false;
        const double len = std::sqrt(position[0] * position[0] + position[1] * position[1] + position[2] * position[2]);
        for (std::size_t k = 0; k < 3; ++k)
            normal[k] = position[k] / len;
        return true;
    }

    std::vector<V3> points;
    std::vector<std::array<int, 3>> triangles;
};

/// One light of a sphere scene.
struct SphereLight {
    VxLight light;
    std::array<double, 3> colour{1, 1, 1};
    double intensity = 1;
    std::array<double, 3> direction{0, 0, 1}; ///< towards the light, eye space
};

/// The page and view uniforms of an orthographic eye at +z with identity
/// root and view matrices.
inline void setSphereScene()
{
    Tintwork::UniformData& data = Tintwork::UniformData::getCurrentContextUniformData();
    data.set(VxMaterial::rootMatrix(), KWMatrix44Tmpl<double>());
    data.set(VxMaterial::eyePosH(), KWVector4<double>(0, 0, 1, 0));
    data.set(VxMaterial::inverseViewMatrix(), KWMatrix44Tmpl<double>());
    data.set(VxMaterial::placementMatrix(), KWMatrix44Tmpl<double>());
    data.set(VxMaterial::placementBoundsMatrix(), KWMatrix44Tmpl<double>());
    for (const Tintwork::Uniform* u : {&VxMaterial::nearFadeZero(), &VxMaterial::nearFadeOne(),
                                       &VxMaterial::farFadeZero(), &VxMaterial::farFadeOne()})
        data.set(*u, KWVector3<double>(0, 0, 0));
}

/// The light's uniforms as the scene drawer sets them, and the light into
/// the context.
inline void setupSphereLight(VxMaterial& material, VxContext& context, const SphereLight& l)
{
    VxLightInfo& info = VxLightInfo::get(l.light);
    material.addUniformValue(info.radius, 0.0);
    material.addUniformValue(info.attenuationStartDist, 0.0);
    Tintwork::Value attenuation;
    const double k[3] = {1, 0, 0};
    attenuation.set(Tintwork::TypeFloat, Tintwork::ShapeVec3, k);
    material.addUniformValue(info.attenuation, attenuation);
    material.addUniformValue(info.ambient, 0.0, 0.0, 0.0, 1.0);
    material.addUniformValue(info.diffuse, 0.0, 0.0, 0.0, 1.0);
    const double r = l.colour[0] * l.intensity, g = l.colour[1] * l.intensity, b = l.colour[2] * l.intensity;
    if (l.light.type == VxLight::kAmbient) {
        material.addUniformValue(info.ambient, r, g, b, l.intensity);
    } else {
        material.addUniformValue(info.diffuse, r, g, b, 1.0);
        const auto& d = l.direction;
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        material.addUniformValue(info.position, d[0] / len, d[1] / len, d[2] / len, 0.0);
    }
    context.lightSet.add(l.light);
}

/// The picture as 8-bit RGBA rows from the top, from RGBA32F rows from the
/// bottom.
inline std::shared_ptr<KWBitmap> sphereBitmap(const std::vector<float>& pixels, int size)
{
    auto bitmap = std::make_shared<KWBitmap>(size, size, KWPixelFormat::kRGBA8, KWColorSpaceHandle(), false);
    for (int y = 0; y < size; ++y) {
        auto* row = static_cast<unsigned char*>(bitmap->getRowAddress(y));
        for (int x = 0; x < size * 4; ++x) {
            const double v = pixels[static_cast<std::size_t>((size - 1 - y) * size * 4 + x)];
            row[x] = static_cast<unsigned char>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
        }
    }
    return bitmap;
}

} // namespace plexa::test
