#pragma once

#include <Vantrix/VantrixExport.h>

#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWVector3.h>
#include <nimbrel/core/NBArray.h>
#include <nimbrel/core/NBRef.h>

#include <cstdint>
#include <vector>

class NBGLNode;
class NBRenderer;
class NBTransform;
class VxClipSet;
class VxImagePolygon;
class VxNbEdge;
class VxNbEdgeMask;
class VxFilteredPolygon;
struct NBVec3f;
namespace Rasterine {
class VertexAttributeHandle;
}

/// Per-vertex filter state of the band geometry: origin, scale, offset pairs.
struct VX_EXPORT VxFilteredPolygon_State {
    float origin[2] = {0, 0};
    float scale[2] = {0, 0};
    float offset[2] = {0, 0};

    void unfilter(const VxFilteredPolygon& polygon, double dx, double dy);
    void reset() { offset[0] = offset[1] = 0.0f; }
};

/// Band geometry: indexed triangles with positions (z 0.5), edge-texture
/// coordinates and the filter state of every vertex.
struct VX_EXPORT VxFilteredPolygon_Geometry {
    NBArray<int> indices;
    NBArray<float> positions;
    NBArray<float> texCoords;
    NBArray<float> origins;
    NBArray<float> scales;
    NBArray<float> offsets;
    /// A factor of the coverage per vertex: 1, but across the corner line of
    /// a sharp corner its ramp (the rasterizer sends it as the colour).
    NBArray<float> factors;

    int vertexCount() const { return static_cast<int>(positions.GetCount() / 3); }
};

/// A layer outline turned into anti-aliased coverage: soft edges (kind 0)
/// get a band `edgeWidth` pixels wide centred on the edge, the others stay
/// hard. Products: the edge nodes (processor) and the band geometry.
class VX_EXPORT VxFilteredPolygon {
public:
    using Vec3 = KWVector3<double>;

    VxFilteredPolygon() = default;
    explicit VxFilteredPolygon(const VxImagePolygon& polygon) { setPolygon(polygon); }

    void setPolygon(const VxImagePolygon& polygon);

    /// A drawing node that rasterises the band geometry; the caller connects
    /// the image (input 0), the edge texture of kernel 3 (input 1) and a
    /// coverage fragment. With a texture transform the texture matrix of
    /// unit 0 is loaded with it. Throws KWIllegalArgumentException ("empty
    /// vertex channel") for a polygon without vertices; a polygon of no area
    /// draws nothing.
    NBRef<NBGLNode> makeRasterizer(const NBTransform* textureTransform, NBRenderer* renderer) const;
    /// The input multiplied by the polygon's coverage.
    NBRef<VxNbEdge> makeEdge() const;
    /// The polygon's coverage as a mask.
    NBRef<VxNbEdgeMask> makeEdgeMask() const;
    /// The band geometry of positions with kinds; throws KWException
    /// ("unknown edge type") for a kind other than 0, 1, 2. Its coverage
    /// equals the edge nodes': near a corner of two soft edges the texture
    /// coordinates are the two edges' ramps, and a corner line's ramp is in
    /// `factors` (which `drawPolygon` does not send).
    void makeGeometry(VxFilteredPolygon_Geometry& g, const std::vector<Vec3>& positions,
                      const std::vector<int32_t>& kinds, bool unfilter, bool normalizedTexCoords) const;

    /// Draws the band geometry into the current framebuffer with the GL of
    /// the current context, from client arrays: positions as the vertex
    /// array, the edge-texture coordinates (normalised) through
    /// `texCoordHandle`, and, when the filter rectangle has a positive size
    /// and all three generic handles are set, the filter state through
    /// them. Unless the positions are in window pixels (`pixelSpace`) or the
    /// filter is off, they are carried into window coordinates through the
    /// viewport, projection and model-view matrices, which are replaced by
    /// an orthographic projection of the window for the draw (and restored
    /// after it); with `textureTransform` the texture matrix is multiplied
    /// by the inverse of that window transform meanwhile, so coordinates
    /// generated from object space stay valid. A polygon of no area draws
    /// nothing. Throws KWException ("empty vertex channel") without
    /// vertices.
    void drawPolygon();
    /// Draws the rectangle `source`, cut by every plane of `clipSet` carried
    /// into the rectangle's space through `matrix`, with edges hard (`hard`)
    /// or anti-aliased. Texture unit 0 reads its texture at coordinates
    /// generated from object space (object-linear s and t) and mapped from
    /// `source` onto `destination` by its texture matrix; both are reset
    /// afterwards. An outline of two or fewer vertices, or an empty source,
    /// draws nothing.
    void drawRect(const KWRect<double>& source, const KWRect<double>& destination,
                  const KWMatrix44Tmpl<double>& matrix, const VxClipSet& clipSet, bool hard);

    static double signed_area(const std::vector<Vec3>& positions);
    static void make_clockwise(std::vector<Vec3>& positions, std::vector<int32_t>& kinds);
    static int add(VxFilteredPolygon_Geometry& g, const VxFilteredPolygon_State& s, const Vec3& p, double u,
                   double v);
    static void tri(VxFilteredPolygon_Geometry& g, int a, int b, int c);

    std::vector<Vec3> positions;
    std::vector<int32_t> kinds;
    /// Where `drawPolygon` sends the edge-texture coordinates and the filter
    /// state's origin, scale and offset pairs (not owned; null: not sent).
    const Rasterine::VertexAttributeHandle* texCoordHandle = nullptr;
    const Rasterine::VertexAttributeHandle* originHandle = nullptr;
    const Rasterine::VertexAttributeHandle* scaleHandle = nullptr;
    const Rasterine::VertexAttributeHandle* offsetHandle = nullptr;
    double edgeWidth = 1.7;
    bool filter = true;
    bool keepKind1 = false;
    double filterX = 0.0, filterY = 0.0, filterWidth = -1.0, filterHeight = -1.0;
    KWMatrix44Tmpl<double> matrix;
    bool pixelSpace = false;
    bool textureTransform = true;

private:
    /// Multiplies the coverage by the ramp of a corner line (a x + b y + c
    /// inside, unit normal) across its band, splitting the triangles at the
    /// ramp's samples so that the factor is exact between them; nothing is
    /// left beyond the band's outer border.
    void applyCornerLine(VxFilteredPolygon_Geometry& g, double a, double b, double c) const;
    /// Lines and thicknesses shared by both edge nodes.
    void edgeLines(NBArray<NBVec3f>& lines, std::vector<float>& thickness) const;
};
