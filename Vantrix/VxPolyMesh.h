#pragma once

#include <Vantrix/VantrixExport.h>
#include <Vantrix/VxChannelT.h>
#include <Vantrix/VxPerContext.h>
#include <Vantrix/VxSolid.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWSingleton.h>
#include <kernwell/KWSpinLock.h>
#include <kernwell/KWVector3.h>
#include <kernwell/KWVector4.h>

#include <rasterine/ObjectHandle.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Rasterine {
class GL;
}

/// One GL buffer object of a mesh: its name, the bytes allocated and the
/// bytes last written. Grows by doubling from 128 bytes and never shrinks.
class VX_EXPORT VxPolyMeshBuffer {
public:
    /// Writes count bytes, first growing the buffer (from its capacity, or
    /// 128 when it has none, doubling until count fits) when it is too small.
    void bufferDataPad(Rasterine::GL& gl, unsigned target, std::uint64_t count, const void* data);
    /// A new buffer name of exactly count bytes, filled with data (or left
    /// undefined for null data).
    void reallocate(Rasterine::GL& gl, unsigned target, std::uint64_t count, const void* data);
    /// Writes count bytes at the start of the buffer.
    void subData(Rasterine::GL& gl, unsigned target, std::uint64_t count, const void* data);
    /// Lets go of the name (deleted once nothing refers to it) and zeroes
    /// the sizes.
    void cleanup();

    unsigned name() const { return handle.name(); }

    std::uint64_t capacity = 0;
    std::uint64_t size = 0;
    Rasterine::ObjectHandle handle;
};

/// The three buffers a mesh draws from in one context: points, normals and
/// triangle indices.
struct VX_EXPORT VxPolyMeshBuffers {
    VxPolyMeshBuffer buffers[3];
    /// The generation of the context the buffers were made for.
    std::uint64_t contextGeneration = 0;
};

/// The free buffer sets of one context, reused last returned first.
class VX_EXPORT VxPolyMeshBufferPool {
public:
    /// A free set, or a new empty one.
    std::shared_ptr<VxPolyMeshBuffers> getBuffers();
    /// Takes a set back (an empty pointer is ignored).
    void putBuffers(std::shared_ptr<VxPolyMeshBuffers> buffers);

    std::size_t freeCount() const;
    /// Sets handed out and not yet returned.
    std::int64_t handedOut() const;

private:
    /// One lock for every pool; held only while a set is taken or returned.
    static KWSpinLock _lock;
    std::vector<std::shared_ptr<VxPolyMeshBuffers>> _free;
    std::int64_t _handedOut = 0;
};

/// The buffer pools of every context, for the life of the process.
class VX_EXPORT VxPolyMeshBufferPoolAllContexts : public KWSingleton {
public:
    /// The calling thread's current context's pool (made on first use).
    static std::shared_ptr<VxPolyMeshBufferPool> instance();

private:
    VxPolyMeshBufferPoolAllContexts();
    ~VxPolyMeshBufferPoolAllContexts() override;
    static VxPolyMeshBufferPoolAllContexts& all();

    struct PoolTraits {
        using Slot = std::shared_ptr<VxPolyMeshBufferPool>;
        static Slot make() { return std::make_shared<VxPolyMeshBufferPool>(); }
        static void destroy(Slot&) {}
    };
    VxPerContext<std::shared_ptr<VxPolyMeshBufferPool>, PoolTraits> _instances;
};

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
    /// The colour draw uses; may be set while other threads draw the mesh.
    void setColor(const KWVector4<float>& c);
    KWVector4<float> getColor() const;
    std::int32_t getDataVersion() const { return dataVersion; }

    /// A mesh's buffer set in one context, given back to its pool when it
    /// goes (once: it moves, it is not copied).
    class VX_EXPORT BufferPoolObject {
    public:
        BufferPoolObject() = default;
        BufferPoolObject(BufferPoolObject&& other) noexcept;
        BufferPoolObject& operator=(BufferPoolObject&& other) noexcept;
        BufferPoolObject(const BufferPoolObject&) = delete;
        BufferPoolObject& operator=(const BufferPoolObject&) = delete;
        ~BufferPoolObject();

        /// Gives the set back to its pool (when the pool still exists) and
        /// forgets it.
        void cleanup();

        std::shared_ptr<VxPolyMeshBuffers> buffers;
        std::weak_ptr<VxPolyMeshBufferPool> pool;
        /// The data version last uploaded into the set; -1 before the first.
        std::int32_t uploadedVersion = -1;
    };

    /// The buffer set the calling thread's current context draws from (null
    /// before the mesh was drawn there).
    std::shared_ptr<VxPolyMeshBuffers> buffersForCurrentContext();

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
    /// makeSuperquadric, cached process-wide per argument set; the cache
    /// keeps the kSuperquadricCacheSize sets asked for last.
    static KWPtr<VxPolyMesh> superquadric(const KWVector3<double>& scale, const KWVector3<double>& exponents, int n);
    static constexpr std::size_t kSuperquadricCacheSize = 32;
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

    VxChannelT<KWVector3<float>> points;
    VxChannelT<KWVector3<float>> normals;
    std::vector<Triangle> triangles;

private:
    void upload(Rasterine::GL& gl, BufferPoolObject& slot);

    std::int32_t dataVersion = 0;
    VxPerContext<BufferPoolObject> perContext;
    mutable KWSpinLock colorLock;
    KWVector4<float> color{0.0f, 0.0f, 0.0f, 1.0f};
    // The bounding box is filled in on first use, also on meshes that
    // several builds share, so it is filled under its own lock.
    mutable std::mutex boxLock;
    mutable std::int32_t boxVersion = -1;
    mutable KWBox<double> box;
};
