/*
 * Builds triangle meshes (cube, sphere, superquadric, regular polyhedra), caches the superquadrics
 * and polyhedra, and bounds, ray-casts and draws a mesh. The builders append to points, normals
 * and triangles; a normal belongs to the point of the same index, and front faces run
 * counter-clockwise seen from outside. Appending advances dataVersion, against which the cached
 * box and each context's uploaded buffers are compared to find out whether they are stale. A
 * buffer set comes from a pool on the first draw in a context and returns there when its slot is
 * cleaned up.
 */
#include <Vantrix/VxPolyMesh.h>

#include <Vantrix/VxContext.h>
#include <Vantrix/VxRayHit.h>
#include <Vantrix/VxSceneInstance.h>

#include <kernwell/KWException.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRay3.h>

#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <tuple>

namespace {

using Vec3d = KWVector3<double>;

Vec3d pmSub(const Vec3d& a, const Vec3d& b) { return Vec3d(a.x - b.x, a.y - b.y, a.z - b.z); }
Vec3d pmCross(const Vec3d& a, const Vec3d& b)
{
    return Vec3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
double pmDot(const Vec3d& a, const Vec3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double pmLength(const Vec3d& a) { return std::sqrt(pmDot(a, a)); }

// A 3×3 rotation by `degrees` about axis 1 (y) or 2 (z), applied to a
// row-major 3×3 matrix from the left.
void pmLeftRotate(std::array<double, 9>& m, int axis, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a);
    const double s = std::sin(a);
    std::array<double, 9> r{1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Axis 1 turns about y; any other value turns about z.
    if (axis == 1)
        r = {c, 0, s, 0, 1, 0, -s, 0, c};
    else
        r = {c, -s, 0, s, c, 0, 0, 0, 1};
    // The product goes into a separate array because all of m is still read while it is being
    // formed. With r on the left, the new turn happens after those already in m, about the fixed
    // axes.
    std::array<double, 9> out{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                out[3 * i + j] += r[3 * i + k] * m[3 * k + j];
    // Exact zeros and ones keep the faces axis-aligned.
    for (double& v : out)
        v = std::round(v * 1e12) / 1e12;
    m = out;
}

KWVector3<float> pmApply(const std::array<double, 9>& m, double x, double y, double z)
{
    return KWVector3<float>(static_cast<float>(m[0] * x + m[1] * y + m[2] * z),
                            static_cast<float>(m[3] * x + m[4] * y + m[5] * z),
                            static_cast<float>(m[6] * x + m[7] * y + m[8] * z));
}

// Adds the square that lies at z = a before m turns it into place. It has four points of its own,
// so neighbouring faces share none and the cube's edges stay sharp under lighting.
void cubeFace(VxPolyMesh& mesh, const std::array<double, 9>& m, double a)
{
    // Taken before the points are added, so n is the index of this face's first corner.
    const auto n = static_cast<std::int32_t>(mesh.numPoints());
    const double corners[4][2] = {{-a, -a}, {a, -a}, {-a, a}, {a, a}};
    const KWVector3<float> normal = pmApply(m, 0, 0, 1);
    for (const auto& c : corners)
        mesh.addPointAndNormal(pmApply(m, c[0], c[1], a), normal);
    // Corners 0, 3, 2 and 0, 1, 3 both run counter-clockwise seen from the normal's side. A
    // rotation keeps that order, so the two lines serve for all six faces.
    mesh.addTriangle(n, n + 3, n + 2);
    mesh.addTriangle(n, n + 1, n + 3);
}

// The faces of the convex solid spanned by `corners` (centred on the
// origin): each face's corners clockwise seen from outside, as the flat
// triangle and pentagon builders take them.
std::vector<std::vector<Vec3d>> pmConvexFaces(const std::vector<Vec3d>& corners)
{
    constexpr double eps = 1e-9;
    std::vector<Vec3d> normals;
    std::vector<std::vector<Vec3d>> faces;
    const std::size_t n = corners.size();
    // Three corners span a candidate plane, and it carries a face when no corner lies beyond it.
    // The work grows with the cube of the corner count: the 20 corners of a dodecahedron give 1140
    // triples.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            for (std::size_t k = j + 1; k < n; ++k) {
                Vec3d normal = pmCross(pmSub(corners[j], corners[i]), pmSub(corners[k], corners[i]));
                const double length = pmLength(normal);
                // Three corners on one line span no plane and would divide by zero below.
                if (length < 1e-9)
                    continue;
                normal = Vec3d(normal.x / length, normal.y / length, normal.z / length);
                double d = pmDot(normal, corners[i]);
                // The origin is inside the solid, so the outward normal is the one with the
                // positive distance. A plane through the origin has corners on both sides and
                // drops out in the next test.
                if (d < 0) {
                    normal = Vec3d(-normal.x, -normal.y, -normal.z);
                    d = -d;
                }
                bool supporting = true;
                for (const Vec3d& c : corners)
                    if (pmDot(normal, c) > d + eps) {
                        supporting = false;
                        break;
                    }
                if (!supporting)
                    continue;
                // A face with more than three corners is found once for each triple of them, ten
                // times for a pentagon. Comparing normals is enough, because a convex solid has
                // one face for an outward direction.
                bool known = false;
                for (const Vec3d& m : normals)
                    if (pmLength(pmSub(m, normal)) < 1e-7)
                        known = true;
                if (known)
                    continue;
                normals.push_back(normal);
                // Gathers all the corners in the plane, not just the three that found it, and sums
                // them for the centre.
                std::vector<Vec3d> face;
                Vec3d centre;
                for (const Vec3d& c : corners)
                    if (std::fabs(pmDot(normal, c) - d) < 1e-7) {
                        face.push_back(c);
                        centre = Vec3d(centre.x + c.x, centre.y + c.y, centre.z + c.z);
                    }
                const double count = static_cast<double>(face.size());
                centre = Vec3d(centre.x / count, centre.y / count, centre.z / count);
                // u points at the first corner and w is a quarter turn further on in the face's
                // plane. As u × w is the normal, angles measured from u towards w grow
                // counter-clockwise seen from outside.
                Vec3d u = pmSub(face[0], centre);
                const double ul = pmLength(u);
                u = Vec3d(u.x / ul, u.y / ul, u.z / ul);
                const Vec3d w = pmCross(normal, u);
                // Decreasing angle about the outward normal: clockwise from outside.
                std::sort(face.begin(), face.end(), [&](const Vec3d& a, const Vec3d& b) {
                    const Vec3d pa = pmSub(a, centre);
                    const Vec3d pb = pmSub(b, centre);
                    return std::atan2(pmDot(w, pa), pmDot(u, pa)) > std::atan2(pmDot(w, pb), pmDot(u, pb));
                });
                faces.push_back(face);
            }
    return faces;
}

// The regular polyhedra by their corners; faces are found from them.
std::vector<Vec3d> tetrahedronCorners()
{
    // Every other corner of a cube with half-edge k. The corners lie √3 · k ≈ 1.414 from the
    // origin, while those of the other solids here lie at distance 1.
    const double k = 0.816496580927726;
    return {Vec3d(k, k, k), Vec3d(-k, k, -k), Vec3d(k, -k, -k), Vec3d(-k, -k, k)};
}

std::vector<Vec3d> octohedronCorners()
{
    // Four corners form a square in the plane y = 0, with a² + a² = 1, and two more sit on the y
    // axis, so all six are at distance 1.
    const double a = 0.7071067811865475;
    return {Vec3d(a, 0, a), Vec3d(-a, 0, a), Vec3d(a, 0, -a), Vec3d(-a, 0, -a), Vec3d(0, 1, 0), Vec3d(0, -1, 0)};
}

std::vector<Vec3d> dodecahedronCorners()
{
    // Twelve corners come from the a and b pairs, three for each of the four sign pairs, and eight
    // from the cube corners (±g, ±g, ±g). a² + b² = 1 and 3g² = 1 put all 20 on the unit sphere.
    std::vector<Vec3d> c;
    const double a = 0.35682208977308993;
    const double b = 0.9341723589627158;
    const double g = 0.5773502691896257;
    for (int s1 : {-1, 1})
        for (int s2 : {-1, 1}) {
            c.emplace_back(s1 * a, 0, s2 * b);
            c.emplace_back(s1 * b, s2 * a, 0);
            c.emplace_back(0, s1 * b, s2 * a);
            for (int s3 : {-1, 1})
                c.emplace_back(s1 * g, s2 * g, s3 * g);
        }
    return c;
}

std::vector<Vec3d> icosahedronCorners()
{
    // Three corners for each of the four sign pairs make 12, all at distance 1 since a² + b² = 1.
    std::vector<Vec3d> c;
    const double a = 0.5257311121191336;
    const double b = 0.8506508083520399;
    for (int s1 : {-1, 1})
        for (int s2 : {-1, 1}) {
            c.emplace_back(0, s1 * a, s2 * b);
            c.emplace_back(s1 * a, s2 * b, 0);
            c.emplace_back(s1 * b, 0, s2 * a);
        }
    return c;
}

// Every face on its own points, its normal pointing away from the centre;
// pentagons through addPentagon.
KWPtr<VxPolyMesh> convexPolyhedron(const std::vector<Vec3d>& corners)
{
    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    for (const std::vector<Vec3d>& face : pmConvexFaces(corners)) {
        // A face is taken to be a pentagon or a triangle: with any other count just the first
        // three corners would be used. Corner sets with square faces therefore do not belong here,
        // and the cube has its own builder.
        if (face.size() == 5) {
            double v[15];
            for (int i = 0; i < 5; ++i) {
                v[3 * i] = face[static_cast<std::size_t>(i)].x;
                v[3 * i + 1] = face[static_cast<std::size_t>(i)].y;
                v[3 * i + 2] = face[static_cast<std::size_t>(i)].z;
            }
            mesh->addPentagon(v);
        } else {
            mesh->addTriangle(face[0].x, face[0].y, face[0].z, face[1].x, face[1].y, face[1].z, face[2].x, face[2].y,
                              face[2].z);
        }
    }
    return mesh;
}

KWPtr<VxPolyMesh> tetrahedron() { return convexPolyhedron(tetrahedronCorners()); }
KWPtr<VxPolyMesh> octohedron() { return convexPolyhedron(octohedronCorners()); }
KWPtr<VxPolyMesh> dodecahedron() { return convexPolyhedron(dodecahedronCorners()); }
KWPtr<VxPolyMesh> icosahedron() { return convexPolyhedron(icosahedronCorners()); }

// The arguments of a superquadric as a map key. The doubles are compared exactly, so two scales
// that differ in the last bit make two entries.
struct SuperquadricCacheKey {
    double scale[3];
    double exponents[3];
    int n;
    bool operator<(const SuperquadricCacheKey& o) const
    {
        return std::tie(scale[0], scale[1], scale[2], exponents[0], exponents[1], exponents[2], n)
               < std::tie(o.scale[0], o.scale[1], o.scale[2], o.exponents[0], o.exponents[1], o.exponents[2], o.n);
    }
};

// Meshes by key; with a capacity, the least recently asked for goes when a
// store would exceed it (its callers keep the mesh they hold).
template <class Key>
struct PmCache {
    // A capacity of 0 means no limit.
    explicit PmCache(std::size_t capacity = 0) : capacity(capacity) {}

    struct Entry {
        KWPtr<VxPolyMesh> mesh;
        // The value of the uses counter when the entry was last asked for; the smallest one marks
        // the entry to evict.
        std::uint64_t used = 0;
    };
    const std::size_t capacity;
    std::mutex mutex;
    std::map<Key, Entry> meshes;
    std::uint64_t uses = 0;

    template <class Make>
    KWPtr<VxPolyMesh> get(const Key& key, Make make)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = meshes.find(key);
            if (found != meshes.end()) {
                // A hit counts as a use too. With capacity 2, storing A (1) and B (2), asking for
                // A again (3) and storing C (4) evicts B, whose stamp 2 is now the smallest.
                found->second.used = ++uses;
                return found->second.mesh;
            }
        }
        // Built without the lock: two threads may build the same mesh, the
        // later store wins and each keeps the one it has.
        KWPtr<VxPolyMesh> mesh = make();
        // Set before the mesh goes into the map, where other threads can find it. If make throws,
        // nothing has been stored and the next call tries again.
        mesh->sharedBetweenBuilds = true;
        // Declared outside the locked block so that its reference is dropped after the mutex is
        // released: destroying a mesh gives its buffer sets back to their pools, which take a lock
        // of their own.
        KWPtr<VxPolyMesh> evicted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            meshes[key] = Entry{mesh, ++uses};
            // A store adds at most one entry, so removing one restores the limit. The entry just
            // stored has the highest stamp and is not the one chosen unless it is alone.
            if (capacity != 0 && meshes.size() > capacity) {
                auto oldest = meshes.begin();
                for (auto it = meshes.begin(); it != meshes.end(); ++it)
                    if (it->second.used < oldest->second.used)
                        oldest = it;
                evicted = std::move(oldest->second.mesh);
                meshes.erase(oldest);
            }
        }
        return mesh; // an evicted mesh is let go outside the lock
    }
};

// A superquadric per argument set, at most kSuperquadricCacheSize of them:
// an animated sphere shape asks for a new one on every frame. The five
// polyhedra are kept for good.
using SuperquadricCache = PmCache<SuperquadricCacheKey>;
using PolyhedronCache = PmCache<int>;

// The caches live until the process-wide teardown, which takes them down
// before the buffer pools (99 before 100): a cached mesh gives its sets
// back to pools that still exist.
struct PmCaches : KWSingleton {
    PmCaches() : KWSingleton(99) {}
    SuperquadricCache superquadrics{VxPolyMesh::kSuperquadricCacheSize};
    PolyhedronCache polyhedra;
};

PmCaches& pmCaches()
{
    static PmCaches* caches = new PmCaches();
    return *caches;
}

SuperquadricCache& pmSuperquadrics() { return pmCaches().superquadrics; }
PolyhedronCache& pmPolyhedra() { return pmCaches().polyhedra; }

// GL numbers the buffers and the draw pass.
constexpr unsigned kPmArrayBuffer = Rasterine::GLenums::kArrayBuffer;
constexpr unsigned kPmElementArrayBuffer = Rasterine::GLenums::kElementArrayBuffer;
constexpr unsigned kPmDynamicDraw = Rasterine::GLenums::kDynamicDraw;
constexpr unsigned kPmNormalArray = Rasterine::GLenums::kNormalArray;
constexpr unsigned kPmFrontFace = Rasterine::GLenums::kFrontFace;
constexpr unsigned kPmCW = 0x0900;
constexpr unsigned kPmCCW = Rasterine::GLenums::kCCW;

// Lets scales and exponents that are 1 up to rounding take the plain sphere.
bool pmNearOne(double v) { return std::fabs(v - 1.0) <= 0.00001; }

// A power that keeps the sign of its base, as std::pow gives NaN for a negative base with a
// fractional exponent. pmSigned(-0.25, 0.5) is -0.5.
double pmSigned(double c, double e) { return (c < 0 ? -1.0 : 1.0) * std::pow(std::fabs(c), e); }

} // namespace

// --- Buffers ---------------------------------------------------------------------------

KWSpinLock VxPolyMeshBufferPool::_lock;

void VxPolyMeshBuffer::bufferDataPad(Rasterine::GL& gl, unsigned target, std::uint64_t count, const void* data)
{
    // The storage grows by doubling and does not shrink here, so a mesh that changes often seldom
    // needs a new GL buffer. From an empty buffer, 300 bytes go 128, 256, 512: capacity becomes
    // 512 and subData then sets size to 300.
    if (capacity < count) {
        std::uint64_t grown = capacity ? capacity : 128;
        while (grown < count)
            grown *= 2;
        // No data is passed, because count may be smaller than the grown size and GL would read
        // past the end of the source. subData writes the real bytes afterwards.
        reallocate(gl, target, grown, nullptr);
    }
    subData(gl, target, count, data);
}

void VxPolyMeshBuffer::reallocate(Rasterine::GL& gl, unsigned target, std::uint64_t count, const void* data)
{
    // Lets go of the old GL name before a new one is made; the contents are not carried over.
    cleanup();
    unsigned name = 0;
    gl.genBuffers(1, &name);
    gl.bindBuffer(target, name);
    gl.bufferData(target, static_cast<long>(count), data, kPmDynamicDraw);
    capacity = count;
    size = count;
    handle = Rasterine::ObjectHandle(Rasterine::ObjectKind::buffer, name);
}

void VxPolyMeshBuffer::subData(Rasterine::GL& gl, unsigned target, std::uint64_t count, const void* data)
{
    gl.bindBuffer(target, handle.name());
    // Nothing to write into a buffer that was never made (an empty mesh).
    if (count > 0)
        gl.bufferSubData(target, 0, static_cast<long>(count), data);
    // size is the number of bytes in use, capacity the number allocated. The caller must keep
    // count within capacity, as bufferDataPad does.
    size = count;
}

void VxPolyMeshBuffer::cleanup()
{
    handle.reset();
    capacity = 0;
    size = 0;
}

std::shared_ptr<VxPolyMeshBuffers> VxPolyMeshBufferPool::getBuffers()
{
    // _lock is a static member, so one lock serves the pools of all contexts.
    std::lock_guard<KWSpinLock> guard(_lock);
    std::shared_ptr<VxPolyMeshBuffers> set;
    if (_free.empty()) {
        set = std::make_shared<VxPolyMeshBuffers>();
    } else {
        // The set returned last goes out first. It keeps its GL buffers, their capacity and the
        // previous user's data, so the taker has to upload before drawing.
        set = std::move(_free.back());
        _free.pop_back();
    }
    ++_handedOut;
    return set;
}

void VxPolyMeshBufferPool::putBuffers(std::shared_ptr<VxPolyMeshBuffers> buffers)
{
    // Ignoring null keeps _handedOut in step, since no set was counted for it.
    if (!buffers)
        return;
    std::lock_guard<KWSpinLock> guard(_lock);
    _free.push_back(std::move(buffers));
    --_handedOut;
}

std::size_t VxPolyMeshBufferPool::freeCount() const
{
    std::lock_guard<KWSpinLock> guard(_lock);
    return _free.size();
}

std::int64_t VxPolyMeshBufferPool::handedOut() const
{
    std::lock_guard<KWSpinLock> guard(_lock);
    return _handedOut;
}

VxPolyMeshBufferPoolAllContexts::VxPolyMeshBufferPoolAllContexts() : KWSingleton(100) {}
VxPolyMeshBufferPoolAllContexts::~VxPolyMeshBufferPoolAllContexts() = default;

VxPolyMeshBufferPoolAllContexts& VxPolyMeshBufferPoolAllContexts::all()
{
    // Deleted by the process-wide teardown, after the primitive caches.
    static VxPolyMeshBufferPoolAllContexts* allContexts = new VxPolyMeshBufferPoolAllContexts();
    return *allContexts;
}

std::shared_ptr<VxPolyMeshBufferPool> VxPolyMeshBufferPoolAllContexts::instance()
{
    return all()._instances.get();
}

VxPolyMesh::BufferPoolObject::BufferPoolObject(BufferPoolObject&& other) noexcept
    : buffers(std::move(other.buffers)), pool(std::move(other.pool)), uploadedVersion(other.uploadedVersion)
{
    // The source must end up empty with version -1, or it would still claim an upload it no longer
    // holds.
    other.buffers.reset();
    other.pool.reset();
    other.uploadedVersion = -1;
}

VxPolyMesh::BufferPoolObject& VxPolyMesh::BufferPoolObject::operator=(BufferPoolObject&& other) noexcept
{
    if (this != &other) {
        // The set held so far goes back to its pool first. Simply overwriting the pointer would
        // drop it and leave the pool's _handedOut count one too high.
        cleanup();
        buffers = std::move(other.buffers);
        pool = std::move(other.pool);
        uploadedVersion = other.uploadedVersion;
        other.buffers.reset();
        other.pool.reset();
        other.uploadedVersion = -1;
    }
    return *this;
}

VxPolyMesh::BufferPoolObject::~BufferPoolObject() { cleanup(); }

void VxPolyMesh::BufferPoolObject::cleanup()
{
    // The slot refers to its pool weakly, so a mesh that outlives the pool does not keep it alive;
    // lock() then yields null and nothing is returned.
    if (buffers)
        if (std::shared_ptr<VxPolyMeshBufferPool> owner = pool.lock())
            owner->putBuffers(std::move(buffers));
    // Without its pool (the process is ending) the set just goes; its GL
    // names are deleted through their handles.
    buffers.reset();
    pool.reset();
    uploadedVersion = -1;
}

// --- The mesh ------------------------------------------------------------------------

VxPolyMesh::VxPolyMesh() = default;

// Copies the geometry together with its version and reads the colour under the other mesh's lock.
// The per-context buffers are not in the list, so the copy uploads a set of its own when it is
// first drawn.
VxPolyMesh::VxPolyMesh(const VxPolyMesh& other)
    : KWShared_base(other), VxSolid(other), points(other.points), normals(other.normals), triangles(other.triangles),
      dataVersion(other.dataVersion), color(other.getColor())
{
}

VxPolyMesh::~VxPolyMesh() = default;

void VxPolyMesh::setColor(const KWVector4<float>& c)
{
    // The lock keeps a reader from seeing a half-written set of four components. dataVersion stays
    // as it is, because draw sends the colour on its own and no buffer depends on it.
    std::lock_guard<KWSpinLock> guard(colorLock);
    color = c;
}

KWVector4<float> VxPolyMesh::getColor() const
{
    std::lock_guard<KWSpinLock> guard(colorLock);
    return color;
}

std::uint32_t VxPolyMesh::addPoint(const KWVector3<float>& p)
{
    // Adds no normal. A caller that wants one must push it so that it lands at the same index as
    // the point.
    points.push_back(p);
    ++dataVersion;
    return numPoints() - 1;
}

std::uint32_t VxPolyMesh::addPointAndNormal(const KWVector3<float>& p, const KWVector3<float>& n)
{
    points.push_back(p);
    normals.push_back(n);
    ++dataVersion;
    return numPoints() - 1;
}

std::uint32_t VxPolyMesh::addTriangle(std::int32_t a, std::int32_t b, std::int32_t c)
{
    Triangle t;
    t.index[0] = a;
    t.index[1] = b;
    t.index[2] = c;
    triangles.push_back(t);
    ++dataVersion;
    return numTriangles() - 1;
}

std::uint32_t VxPolyMesh::addTriangle(double x0, double y0, double z0, double x1, double y1, double z1, double x2,
                                      double y2, double z2)
{
    // The corners come clockwise seen from the front. For (0,0,0), (0,1,0), (1,0,0) the normal is
    // (p2 - p0) × (p1 - p0) = (0,0,1), towards the viewer. points and normals must have equal
    // length on entry, so that the three normals pushed below line up with the new points.
    const KWVector3<float> p0(static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(z0));
    const KWVector3<float> p1(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(z1));
    const KWVector3<float> p2(static_cast<float>(x2), static_cast<float>(y2), static_cast<float>(z2));
    const auto i0 = static_cast<std::int32_t>(addPoint(p0));
    const auto i1 = static_cast<std::int32_t>(addPoint(p1));
    const auto i2 = static_cast<std::int32_t>(addPoint(p2));
    const float ax = p2.x - p0.x, ay = p2.y - p0.y, az = p2.z - p0.z;
    const float bx = p1.x - p0.x, by = p1.y - p0.y, bz = p1.z - p0.z;
    KWVector3<float> n(ay * bz - az * by, az * bx - ax * bz, ax * by - ay * bx);
    const float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    // The corners of a triangle without area have no direction to give; the near-zero vector is
    // kept rather than divided by its length.
    if (!(length > -0.00001f && length < 0.00001f))
        n = KWVector3<float>(n.x / length, n.y / length, n.z / length);
    for (int i = 0; i < 3; ++i)
        normals.push_back(n);
    // Swapping the last two indices turns the clockwise input into the counter-clockwise order of
    // the other faces.
    return addTriangle(i0, i2, i1);
}

std::uint32_t VxPolyMesh::addPentagon(const double v[15])
{
    // A fan from the first corner: 0-1-2, 0-2-3, 0-3-4. The pentagon must be convex and flat, with
    // its corners clockwise seen from outside. The triangles share no points, so it adds nine, and
    // the index of the last triangle is returned.
    addTriangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
    addTriangle(v[0], v[1], v[2], v[6], v[7], v[8], v[9], v[10], v[11]);
    return addTriangle(v[0], v[1], v[2], v[9], v[10], v[11], v[12], v[13], v[14]);
}

// The index is not checked and must be below numPoints(). The point is copied first, so addPoint
// does not get a reference into the vector it is about to grow.
std::uint32_t VxPolyMesh::duplicatePoint(std::uint32_t index) { return addPoint(KWVector3<float>(points[index])); }

VxPolyMesh::Triangle& VxPolyMesh::triangle(std::uint32_t index)
{
    if (index >= triangles.size())
        KW_THROW(KWBadIndexException, "VxPolyMesh::triangle");
    // The reference lasts until the triangle vector next grows. Writing through it does not
    // advance dataVersion by itself.
    return triangles[index];
}

void VxPolyMesh::reverseFaces()
{
    for (Triangle& t : triangles)
        std::swap(t.index[1], t.index[2]);
}

KWPtr<VxPolyMesh> VxPolyMesh::cube(double edge)
{
    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    mesh->points.reserve(36);
    mesh->normals.reserve(36);
    mesh->triangles.reserve(12);
    const double a = edge / 2;
    std::array<double, 9> m{1, 0, 0, 0, 1, 0, 0, 0, 1};
    cubeFace(*mesh, m, a);
    // m carries over from step to step. The first face looks along +z, the three quarter turns
    // about y give +x, -z and -x.
    for (int i = 0; i < 3; ++i) {
        pmLeftRotate(m, 1, 90);
        cubeFace(*mesh, m, a);
    }
    // m still looks along -x here; a quarter turn about z takes it to +y and the half turn after
    // that to -y. Reordering these calls would repeat some faces and miss others.
    pmLeftRotate(m, 2, -90);
    cubeFace(*mesh, m, a);
    pmLeftRotate(m, 2, -180);
    cubeFace(*mesh, m, a);
    return mesh;
}

KWPtr<VxPolyMesh> VxPolyMesh::sphere(int rings, int segments, float radius)
{
    // rings counts the two poles, so 3 leaves a single circle of points between them.
    if (rings < 3 || segments < 1)
        KW_THROW(KWIllegalArgumentException, "VxPolyMesh::sphere needs 3 rings and 1 segment");
    KWPtr<VxPolyMesh> mesh(new VxPolyMesh());
    std::vector<float> sines(static_cast<std::size_t>(segments) + 1);
    std::vector<float> cosines(static_cast<std::size_t>(segments) + 1);
    for (int j = 0; j < segments; ++j) {
        const double angle = j * 2.0 * M_PI / static_cast<double>(static_cast<float>(segments));
        sines[static_cast<std::size_t>(j)] = std::sin(static_cast<float>(angle));
        cosines[static_cast<std::size_t>(j)] = std::cos(static_cast<float>(angle));
    }
    sines[static_cast<std::size_t>(segments)] = sines[0];
    cosines[static_cast<std::size_t>(segments)] = cosines[0];
    // With 5 rings, i runs from 1 to 3 and f is -0.5, 0 and 0.5, which gives latitudes of -45, 0
    // and 45 degrees. The poles are left out and added as single points below.
    for (int i = 1; i <= rings - 2; ++i) {
        const float f = static_cast<float>(2.0 * i / (rings - 1) - 1.0);
        const float latitude = static_cast<float>(f * static_cast<float>(M_PI / 2));
        const float r = std::cos(latitude) * radius;
        const float z = std::sin(latitude) * radius;
        for (int j = 0; j < segments; ++j)
            mesh->addPoint(KWVector3<float>(cosines[static_cast<std::size_t>(j)] * r,
                                            sines[static_cast<std::size_t>(j)] * r, z));
        // Repeats the circle's first point at its end, so that the last quad can use j + 1 like
        // the others. With segments points just added, the first is that many places from the end.
        mesh->addPoint(KWVector3<float>(mesh->points[mesh->points.size() - static_cast<std::size_t>(segments)]));
    }
    const auto south = static_cast<std::int32_t>(mesh->addPoint(KWVector3<float>(0, 0, -radius)));
    const auto north = static_cast<std::int32_t>(mesh->addPoint(KWVector3<float>(0, 0, radius)));
    // Points in a circle, its repeated one included. With 5 rings and 8 segments the circles start
    // at 0, 9 and 18, the south pole is 27 and the north pole 28.
    const std::int32_t ring = segments + 1;
    // One band of quads between neighbouring circles, two triangles a quad. Three circles give two
    // bands; a sphere of 3 rings has none and consists of the two caps.
    for (int k = 0; k + 1 <= rings - 3; ++k) {
        const std::int32_t b = k * ring;
        const std::int32_t b2 = b + ring;
        for (int j = 0; j < segments; ++j) {
            mesh->addTriangle(b + j, b + j + 1, b2 + j);
            mesh->addTriangle(b + j + 1, b2 + j + 1, b2 + j);
        }
    }
    // The south pole comes second here and the north pole last in the loop below, so both caps run
    // counter-clockwise seen from outside.
    for (int j = 0; j < segments; ++j)
        mesh->addTriangle(j, south, j + 1);
    // The index of the northernmost circle's first point, 9 · 2 = 18 in the case of 5 rings and 8
    // segments.
    const std::int32_t t = ring * (rings - 3);
    for (int j = 0; j < segments; ++j)
        mesh->addTriangle(t + j, t + j + 1, north);
    // On a sphere around the origin the normal is the point's own direction. One is made for each
    // point, the repeated ones too, so both vectors end up equally long. With radius 0 there is no
    // direction and the zero vector stays.
    mesh->normals.clear();
    for (const KWVector3<float>& p : mesh->points) {
        const double length = std::sqrt(static_cast<double>(p.x) * p.x + static_cast<double>(p.y) * p.y
                                        + static_cast<double>(p.z) * p.z);
        if (length > -0.0000001 && length < 0.0000001)
            mesh->normals.push_back(p);
        else
            mesh->normals.push_back(KWVector3<float>(static_cast<float>(p.x / length),
                                                     static_cast<float>(p.y / length),
                                                     static_cast<float>(p.z / length)));
    }
    return mesh;
}

KWPtr<VxPolyMesh> VxPolyMesh::makeSuperquadric(const KWVector3<double>& scale, const KWVector3<double>& exponents,
                                               int n)
{
    // The unit sphere supplies the triangles and, in its normals, the directions that are reshaped
    // below. An n under 3 throws here.
    KWPtr<VxPolyMesh> mesh = sphere(n, n, 1.0f);
    if (pmNearOne(scale.x) && pmNearOne(scale.y) && pmNearOne(scale.z) && pmNearOne(exponents.x)
        && pmNearOne(exponents.y) && pmNearOne(exponents.z))
        return mesh;
    mesh->points.resize(mesh->normals.size());
    // The lower limit keeps zero and negative exponents out: with a negative one, a component near
    // zero would be raised to a huge value.
    const double e[3] = {std::max(static_cast<float>(exponents.x), 0.0001f),
                         std::max(static_cast<float>(exponents.y), 0.0001f),
                         std::max(static_cast<float>(exponents.z), 0.0001f)};
    const double s[3] = {scale.x, scale.y, scale.z};
    bool unit[3];
    // Marks exponents of 1, whose factor |c|^(e - 1) is 1 and needs no pow.
    for (int a = 0; a < 3; ++a)
        unit[a] = e[a] - 1 > -0.0000001 && e[a] - 1 < 0.0000001;
    for (std::size_t i = 0; i < mesh->normals.size(); ++i) {
        const KWVector3<float> u = mesh->normals[i];
        const double c[3] = {u.x, u.y, u.z};
        mesh->points[i] = KWVector3<float>(static_cast<float>(pmSigned(c[0], e[0]) * s[0]),
                                           static_cast<float>(pmSigned(c[1], e[1]) * s[1]),
                                           static_cast<float>(pmSigned(c[2], e[2]) * s[2]));
        // The normal's component a is c[a] / s[a] times e[b] · |c[b]|^(e[b] - 1) for the two other
        // axes b. That is the surface gradient multiplied by a common factor, so its direction is
        // kept without dividing by powers of c.
        double nv[3] = {e[1] * e[2] * c[0], e[0] * e[2] * c[1], e[0] * e[1] * c[2]};
        for (int a = 0; a < 3; ++a) {
            // With an exponent below 1 the factor grows without bound as c nears zero, so small
            // components leave it out.
            if (std::fabs(c[a]) > 0.01) {
                const double f = unit[a] ? 1.0 : std::pow(std::fabs(c[a]), e[a] - 1);
                for (int b = 0; b < 3; ++b)
                    if (b != a)
                        nv[b] *= f;
            }
        }
        // Stretching an axis turns normals away from it. With all exponents 1 and scale (2,1,1),
        // the direction (0.707, 0.707, 0) gives the point (1.414, 0.707, 0) and, once normalised,
        // the normal (0.447, 0.894, 0).
        for (int a = 0; a < 3; ++a)
            nv[a] /= s[a];
        const double length = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2]);
        if (!(length > -0.00001 && length < 0.00001))
            for (double& v : nv)
                v /= length;
        mesh->normals[i] =
            KWVector3<float>(static_cast<float>(nv[0]), static_cast<float>(nv[1]), static_cast<float>(nv[2]));
    }
    // Points and normals were written directly, past the adders that advance dataVersion.
    mesh->dataChanged();
    return mesh;
}

KWPtr<VxPolyMesh> VxPolyMesh::superquadric(const KWVector3<double>& scale, const KWVector3<double>& exponents, int n)
{
    const SuperquadricCacheKey key{{scale.x, scale.y, scale.z}, {exponents.x, exponents.y, exponents.z}, n};
    // The caller gets the cached mesh itself, so a change to its geometry or colour shows wherever
    // the same arguments were used. A caller that wants to alter it should copy it first.
    return pmSuperquadrics().get(key, [&]() { return makeSuperquadric(scale, exponents, n); });
}

KWPtr<VxPolyMesh> VxPolyMesh::makePolyhedron(int faces)
{
    switch (faces) {
    case 4:
        return tetrahedron();
    case 6:
        // The edge is 2/√3, which puts the cube's corners at distance 1 from the origin.
        return cube(1.1547005383792517);
    case 8:
        return octohedron();
    case 12:
        return dodecahedron();
    case 20:
        return icosahedron();
    default:
        throw KWUnsupportedOperationException("not implemented yet", "VxPolyMesh", 929);
    }
}

KWPtr<VxPolyMesh> VxPolyMesh::polyhedron(int faces)
{
    // Turned away before the cache is asked, so an unsupported count takes no lock and builds
    // nothing.
    if (faces != 4 && faces != 6 && faces != 8 && faces != 12 && faces != 20)
        throw KWUnsupportedOperationException("not implemented yet", "VxPolyMesh", 929);
    return pmPolyhedra().get(faces, [faces]() { return makePolyhedron(faces); });
}

void VxPolyMesh::localBoundingBox(KWBox<double>& out) const
{
    // Guards the cached box and its version, not the points, which must not change meanwhile.
    std::lock_guard<std::mutex> guard(boxLock);
    if (boxVersion != dataVersion) {
        KWBox<double> b;
        // The first point sets both limits. Starting from the zeros would pull the origin into the
        // box: x values 5 to 6 would come out as 0 to 6. A mesh without points yields a
        // default-constructed box.
        bool first = true;
        float mn[3] = {0, 0, 0};
        float mx[3] = {0, 0, 0};
        for (const KWVector3<float>& p : points) {
            const float c[3] = {p.x, p.y, p.z};
            for (int a = 0; a < 3; ++a) {
                mn[a] = first ? c[a] : std::min(mn[a], c[a]);
                mx[a] = first ? c[a] : std::max(mx[a], c[a]);
            }
            first = false;
        }
        if (!first)
            b = KWBox<double>(mn[0], mx[0], mn[1], mx[1], mn[2], mx[2]);
        box = b;
        boxVersion = dataVersion;
    }
    out = box;
}

VxRayHit VxPolyMesh::cast(const KWRay3<double>& ray, VxSceneInstance* instance)
{
    VxRayHit result;
    KWMatrix44Tmpl<double> inverse;
    // A transform that has no inverse, such as one that flattens the mesh, counts as a miss.
    if (!inverse.invert(transform, 0.0))
        return result;
    const Vec3d o = inverse.transform(ray.origin);
    const Vec3d tip = inverse.transform(Vec3d(ray.origin.x + ray.direction.x, ray.origin.y + ray.direction.y,
                                              ray.origin.z + ray.direction.z));
    // The ray is taken into the mesh's space by its origin and a second point, so that translation
    // cancels out. d is not normalised: k below is the same multiple of the direction in both
    // spaces.
    const Vec3d d = pmSub(tip, o);
    bool found = false;
    double best = 0;
    Vec3d bestPoint;
    for (const Triangle& t : triangles) {
        const KWVector3<float>& f0 = points[static_cast<std::size_t>(t.index[0])];
        const KWVector3<float>& f1 = points[static_cast<std::size_t>(t.index[1])];
        const KWVector3<float>& f2 = points[static_cast<std::size_t>(t.index[2])];
        const Vec3d p0(f0.x, f0.y, f0.z), p1(f1.x, f1.y, f1.z), p2(f2.x, f2.y, f2.z);
        const Vec3d e1 = pmSub(p1, p0);
        const Vec3d e2 = pmSub(p2, p0);
        const Vec3d h = pmCross(d, e2);
        const double a = pmDot(e1, h);
        // The ray is parallel to the triangle, or the triangle has no area. Testing the absolute
        // value lets hits from the back count as well.
        if (std::fabs(a) < 1e-12)
            continue;
        const Vec3d s = pmSub(o, p0);
        const double u = pmDot(s, h) / a;
        // u, and v below, are the weights of corners 1 and 2. The point is inside when neither is
        // negative and their sum is at most 1.
        if (u < 0 || u > 1)
            continue;
        const Vec3d q = pmCross(s, e1);
        const double v = pmDot(d, q) / a;
        if (v < 0 || u + v > 1)
            continue;
        const double k = pmDot(e2, q) / a;
        // Triangles behind the ray's origin do not count.
        if (k < 0)
            continue;
        const Vec3d hitPoint(o.x + k * d.x, o.y + k * d.y, o.z + k * d.z);
        // Measured in the mesh's space, which is enough to find the nearest hit, as all candidates
        // lie on one ray and keep their order under the transform.
        const double distance = pmLength(pmSub(hitPoint, o));
        if (!found || distance < best) {
            found = true;
            best = distance;
            bestPoint = hitPoint;
        }
    }
    if (!found)
        return result;
    result.point = transform.transform(bestPoint);
    // Measured again in the outer space, because a scale changes lengths. With a scale of 2, an
    // origin 10 away from the hit is just 5 away in the mesh's space.
    result.distance = pmLength(pmSub(result.point, ray.origin));
    result.hit = true;
    // The result holds a copy of the instance, so it does not depend on how long the caller's
    // object lives. A null instance is allowed.
    if (instance)
        result.instance = KWPtr<VxSceneInstance>(new VxSceneInstance(*instance));
    return result;
}

std::shared_ptr<VxPolyMeshBuffers> VxPolyMesh::buffersForCurrentContext()
{
    // Null until the mesh has been drawn in this context.
    return perContext.get().buffers;
}

void VxPolyMesh::upload(Rasterine::GL& gl, BufferPoolObject& slot)
{
    // Buffer 0 takes the points, 1 the normals and 2 the triangle indices. An entry is 12 bytes in
    // all three: three 4-byte floats or three 4-byte indices.
    VxPolyMeshBuffer* b = slot.buffers->buffers;
    b[0].bufferDataPad(gl, kPmArrayBuffer, 12 * static_cast<std::uint64_t>(points.size()), points.data());
    if (normals.size() >= points.size()) {
        b[1].bufferDataPad(gl, kPmArrayBuffer, 12 * static_cast<std::uint64_t>(normals.size()), normals.data());
    } else {
        // A point without a normal (duplicatePoint) would make GL read past
        // the normals: the missing ones go up as zero.
        std::vector<KWVector3<float>> padded(normals.begin(), normals.end());
        padded.resize(points.size(), KWVector3<float>(0.0f, 0.0f, 0.0f));
        b[1].bufferDataPad(gl, kPmArrayBuffer, 12 * static_cast<std::uint64_t>(padded.size()), padded.data());
    }
    b[2].bufferDataPad(gl, kPmElementArrayBuffer, 12 * static_cast<std::uint64_t>(triangles.size()),
                       triangles.data());
    // Recorded after all three buffers are filled, so an upload cut short by an exception is not
    // taken for complete.
    slot.uploadedVersion = dataVersion;
}

void VxPolyMesh::draw(VxContext& context)
{
    Rasterine::GL gl;
    BufferPoolObject& slot = perContext.get();
    // A new slot uploads without a version check, since a set from the pool may hold another
    // mesh's data. Later draws upload again only when dataVersion has moved on.
    if (!slot.buffers) {
        std::shared_ptr<VxPolyMeshBufferPool> pool = VxPolyMeshBufferPoolAllContexts::instance();
        slot.buffers = pool->getBuffers();
        slot.buffers->contextGeneration = gl.context() ? gl.context()->generation() : 0;
        slot.pool = pool;
        upload(gl, slot);
    } else if (slot.uploadedVersion != dataVersion) {
        upload(gl, slot);
    }
    const VxPolyMeshBuffer* b = slot.buffers->buffers;
    // vertexPointer and normalPointer refer to the array buffer bound at the time of the call, so
    // each bind must come directly before its pointer. The null pointers mean offset 0 in that
    // buffer.
    gl.bindBuffer(kPmArrayBuffer, b[0].name());
    gl.vertexPointer(3, Rasterine::GLenums::kFloat, 0, nullptr);
    gl.bindBuffer(kPmArrayBuffer, b[1].name());
    gl.normalPointer(Rasterine::GLenums::kFloat, 0, nullptr);
    gl.bindBuffer(kPmElementArrayBuffer, b[2].name());

    int frontFace = 0;
    // A mirroring transform, such as scale (-1, 1, 1) with determinant -1, reverses the winding on
    // screen. Swapping the front face makes culling and two-sided lighting still see the outside
    // as the front.
    const bool mirrored = context.transform.determinant() < 0;
    if (mirrored) {
        gl.getIntegerv(kPmFrontFace, &frontFace);
        gl.frontFace(static_cast<unsigned>(frontFace) == kPmCCW ? kPmCW : kPmCCW);
    }
    const KWVector4<float> c = getColor();
    gl.color4f(c.x, c.y, c.z, c.w);
    gl.enableClientState(Rasterine::GLenums::kVertexArray);
    gl.enableClientState(kPmNormalArray);
    if (!triangles.empty())
        gl.drawElements(Rasterine::GLenums::kTriangles, static_cast<int>(3 * triangles.size()),
                        Rasterine::GLenums::kUnsignedInt, nullptr);
    gl.disableClientState(Rasterine::GLenums::kVertexArray);
    gl.disableClientState(kPmNormalArray);
    // With a buffer left bound, later code that passes plain memory pointers would have them read
    // as offsets into it.
    gl.bindBuffer(kPmArrayBuffer, 0);
    gl.bindBuffer(kPmElementArrayBuffer, 0);
    if (mirrored)
        gl.frontFace(static_cast<unsigned>(frontFace));
}
