#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxChannelT.h>
#include <Vantrix/VxSolid.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <cstdint>
#include <vector>

/// The renderer's triangle mesh: points, one normal per point, triangles of
/// point indices (front face counter-clockwise) and one colour.
///
/// Ready-made primitives (regular polyhedra, superquadrics) are built once
/// per argument set and shared process-wide: a caller that changes a shared
/// primitive changes it for everyone. A mesh is filled before it is handed to
/// a renderer and not changed while drawn.
class VX_EXPORT VxPolyMesh : public VxSolid {
public:
    struct Triangle {
        std::int32_t index[3] = {0, 0, 0};
    };

    VxPolyMesh();
    VxPolyMesh(const VxPolyMesh& other);
    ~VxPolyMesh() override;

    // --- Building and reading --------------------------------------------------------
    std::uint32_t addPoint(const KWVector3<float>& point);
    std::uint32_t addPointAndNormal(const KWVector3<float>& point, const KWVector3<float>& normal);
    std::uint32_t addTriangle(std::int32_t a, std::int32_t b, std::int32_t c);
    /// A flat triangle with points of its own: corners clockwise seen from
    /// the front; stored as (P0, P2, P1) with the normal (P2 − P0) × (P1 − P0),
    /// normalised unless shorter than 0.00001.
    std::uint32_t addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2, double y2,
                              double z2);
    /// Three flat triangles (V0, V1, V2), (V0, V2, V3), (V0, V3, V4); the
    /// corners as for addTriangle. Answers the last triangle's index.
    std::uint32_t addPentagon(const double corners[15]);
    std::uint32_t duplicatePoint(std::uint32_t index);
    std::uint32_t numPoints() const { return static_cast<std::uint32_t>(points.size()); }
    std::uint32_t numTriangles() const { return static_cast<std::uint32_t>(triangles.size()); }
    KWVector3<float>& point(std::uint32_t index) { return points[index]; }
    KWVector3<float>& normal(std::uint32_t index) { return normals[index]; }
    /// @throws KWBadIndexException for an index outside the triangles.
    Triangle& triangle(std::uint32_t index);
    /// Swaps the second and third index of every triangle.
    void reverseFaces();
    std::uint32_t checkValidData() const { return numTriangles(); }
    /// For callers that changed points, normals or triangles in place.
    void dataChanged() { ++dataVersion; }
    void setColor(const KWVector4<float>& c) { color = c; }
    const KWVector4<float>& getColor() const { return color; }
    std::int32_t getDataVersion() const { return dataVersion; }

    // --- Primitives ----------------------------------------------------------------------
    /// A cube of the edge length centred on the origin, faces +z, +x, −z, −x,
    /// +y, −y, two triangles each.
    static KWPtr<VxPolyMesh> cube(double edge);
    /// A sphere of rings × segments around the z axis (rings ≥ 3,
    /// segments ≥ 1), normals pointing out.
    static KWPtr<VxPolyMesh> sphere(int rings, int segments, float radius);
    /// The unit sphere of n by n with every point p moved to
    /// sign(p)·|p|^exponent·scale per axis; the sphere itself when scale and
    /// exponents lie within 0.00001 of 1.
    static KWPtr<VxPolyMesh> makeSuperquadric(const KWVector3<double>& scale, const KWVector3<double>& exponents,
                                              int n);
    /// makeSuperquadric, cached process-wide per argument set.
    static KWPtr<VxPolyMesh> superquadric(const KWVector3<double>& scale, const KWVector3<double>& exponents, int n);
    /// The regular polyhedron of 4, 6, 8, 12 or 20 faces around the origin,
    /// flat shaded. @throws KWUnsupportedOperationException "not implemented
    /// yet" for any other face count.
    static KWPtr<VxPolyMesh> makePolyhedron(int faces);
    /// makePolyhedron, cached process-wide per face count.
    static KWPtr<VxPolyMesh> polyhedron(int faces);

    // --- Scene object --------------------------------------------------------------------
    void localBoundingBox(KWBox<double>& box) const override;
    VxRayHit cast(const KWRay3<double>& ray, VxSceneInstance* instance) override;
    /// Draws the triangles with their normals in the current colour on the
    /// calling thread's GL context; a negative determinant of the context's
    /// transform turns the winding round so front faces stay front faces.
    void draw(VxContext& context) override;

    KWVector4<float> color{0.0f, 0.0f, 0.0f, 1.0f};
    VxChannelT<KWVector3<float>> points;
    VxChannelT<KWVector3<float>> normals;
    std::vector<Triangle> triangles;

private:
    std::int32_t dataVersion = 0;
    mutable std::int32_t boxVersion = -1;
    mutable KWBox<double> box;
};
