// Meshes: the five regular polyhedra (corner distances, outward flat
// normals, closed surfaces), the sphere and superquadrics, the caches, the
// bounding box, ray casts and the refused face counts.

#include <Vantrix/VxPolyMesh.h>

#include <Vantrix/VxRayHit.h>
#include <Vantrix/VxSceneInstance.h>

#include <kernwell/KWException.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWString.h>

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Solid {
    int faces;
    std::uint32_t triangles;
    double cornerDistance;
};

// Corner distances: the tetrahedron's at √2 (k = 0.8165), the others 1.
const Solid kSolids[] = {
    {4, 4, std::sqrt(2.0)}, {6, 12, 1.0}, {8, 8, 1.0}, {12, 36, 1.0}, {20, 20, 1.0},
};

double length(const KWVector3<float>& v) { return std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z); }

TEST(VxPolyMesh, RegularPolyhedraAreClosedWithOutwardNormals)
{
    for (const Solid& s : kSolids) {
        KWPtr<VxPolyMesh> mesh = VxPolyMesh::makePolyhedron(s.faces);
        ASSERT_EQ(mesh->numTriangles(), s.triangles) << s.faces;
        // Faces share no points; a cube face's two triangles share theirs.
        EXPECT_EQ(mesh->numPoints(), s.faces == 6 ? 24u : 3 * s.triangles) << s.faces;
        double area[3] = {0, 0, 0};
        for (std::uint32_t t = 0; t < mesh->numTriangles(); ++t) {
            const VxPolyMesh::Triangle& tri = mesh->triangle(t);
            const KWVector3<float>& a = mesh->point(static_cast<std::uint32_t>(tri.index[0]));
            const KWVector3<float>& b = mesh->point(static_cast<std::uint32_t>(tri.index[1]));
            const KWVector3<float>& c = mesh->point(static_cast<std::uint32_t>(tri.index[2]));
            for (const KWVector3<float>* p : {&a, &b, &c})
                EXPECT_NEAR(length(*p), s.cornerDistance, 1e-5) << s.faces;
            // Counter-clockwise from the front: the cross product points out,
            // along the stored normal.
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
            const double centroid[3] = {a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z};
            EXPECT_GT(n[0] * centroid[0] + n[1] * centroid[1] + n[2] * centroid[2], 0) << s.faces << " triangle " << t;
            const KWVector3<float>& normal = mesh->normal(static_cast<std::uint32_t>(tri.index[0]));
            EXPECT_NEAR(length(normal), 1.0, 1e-5);
            EXPECT_GT(normal.x * n[0] + normal.y * n[1] + normal.z * n[2], 0) << s.faces << " triangle " << t;
            for (int k = 0; k < 3; ++k)
                area[k] += n[k];
        }
        for (double a : area)
            EXPECT_NEAR(a, 0.0, 1e-5) << s.faces << ": the surface is closed";
    }
}

TEST(VxPolyMesh, CubeFacesComeInTheirOrder)
{
    KWPtr<VxPolyMesh> cube = VxPolyMesh::cube(2.0);
    ASSERT_EQ(cube->numPoints(), 24u);
    const float want[6][3] = {{0, 0, 1}, {1, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        const KWVector3<float>& n = cube->normal(static_cast<std::uint32_t>(4 * f));
        EXPECT_NEAR(n.x, want[f][0], 1e-6) << f;
        EXPECT_NEAR(n.y, want[f][1], 1e-6) << f;
        EXPECT_NEAR(n.z, want[f][2], 1e-6) << f;
    }
    KWBox<double> box;
    cube->localBoundingBox(box);
    EXPECT_NEAR(box.minX, -1, 1e-6);
    EXPECT_NEAR(box.maxZ, 1, 1e-6);
}

TEST(VxPolyMesh, OtherFaceCountsAreRefused)
{
    for (int faces : {0, 3, 5, 7, 10, 100, -6}) {
        try {
            VxPolyMesh::polyhedron(faces);
            FAIL() << faces;
        } catch (const KWUnsupportedOperationException& e) {
            EXPECT_NE(std::string(e.what()).find("not implemented yet"), std::string::npos);
            EXPECT_EQ(e.file(), KWString("VxPolyMesh"));
            EXPECT_EQ(e.line(), 929);
        }
    }
}

TEST(VxPolyMesh, PrimitivesAreSharedPerArguments)
{
    EXPECT_EQ(VxPolyMesh::polyhedron(12).get(), VxPolyMesh::polyhedron(12).get());
    EXPECT_NE(VxPolyMesh::polyhedron(12).get(), VxPolyMesh::polyhedron(20).get());
    const KWVector3<double> one(1, 1, 1);
    EXPECT_EQ(VxPolyMesh::superquadric(one, one, 20).get(), VxPolyMesh::superquadric(one, one, 20).get());
    EXPECT_NE(VxPolyMesh::superquadric(one, one, 20).get(), VxPolyMesh::superquadric(one, one, 21).get());
}

TEST(VxPolyMesh, EveryFieldOfTheSuperquadricKeyTellsMeshesApart)
{
    // A second make with the same key reuses the geometry; a change of any
    // one field makes another mesh, and a polyhedron is kept per face count.
    using V = KWVector3<double>;
    struct Case {
        V scale, exponents;
        int n;
        const char* what;
    };
    const Case base{V(2, 3, 4), V(0.5, 1, 2), 12, "base"};
    const Case others[] = {
        {V(2.5, 3, 4), base.exponents, 12, "scale x"},
        {V(2, 3.5, 4), base.exponents, 12, "scale y"},
        {V(2, 3, 4.5), base.exponents, 12, "scale z"},
        {base.scale, V(0.6, 1, 2), 12, "exponent x"},
        {base.scale, V(0.5, 1.1, 2), 12, "exponent y"},
        {base.scale, V(0.5, 1, 2.1), 12, "exponent z"},
        {base.scale, base.exponents, 13, "subdivisions"},
    };
    VxPolyMesh* first = VxPolyMesh::superquadric(base.scale, base.exponents, base.n).get();
    EXPECT_EQ(VxPolyMesh::superquadric(V(2, 3, 4), V(0.5, 1, 2), 12).get(), first) << "the same geometry again";
    for (const Case& c : others)
        EXPECT_NE(VxPolyMesh::superquadric(c.scale, c.exponents, c.n).get(), first) << c.what;
    for (int faces : {4, 6, 8, 12, 20}) {
        VxPolyMesh* mesh = VxPolyMesh::polyhedron(faces).get();
        EXPECT_EQ(VxPolyMesh::polyhedron(faces).get(), mesh) << faces;
        EXPECT_NE(VxPolyMesh::makePolyhedron(faces).get(), mesh) << faces << ": a make is always new";
    }
}

TEST(VxPolyMesh, TheSuperquadricCacheKeepsTheSetsAskedForLast)
{
    // An animated sphere shape asks for new exponents on every frame: the
    // cache holds the last kSuperquadricCacheSize sets, the oldest going
    // first, and a set asked for again counts as recent.
    using V = KWVector3<double>;
    const std::size_t size = VxPolyMesh::kSuperquadricCacheSize;
    auto frame = [](std::size_t i) { return VxPolyMesh::superquadric(V(1, 1, 1), V(0.25 + 0.01 * double(i), 1, 1), 6); };
    std::vector<KWPtr<VxPolyMesh>> held;
    for (std::size_t i = 0; i < size; ++i)
        held.push_back(frame(i));
    EXPECT_EQ(frame(0).get(), held[0].get()) << "all still kept; frame 0 is now the most recent";
    held.push_back(frame(size)); // goes past the capacity: frame 1 is the oldest
    EXPECT_EQ(frame(0).get(), held[0].get()) << "asked for again, so kept";
    EXPECT_EQ(frame(size).get(), held[size].get());
    const KWPtr<VxPolyMesh> again = frame(1);
    EXPECT_NE(again.get(), held[1].get()) << "the oldest was let go and is made anew";
    EXPECT_EQ(held[1]->numPoints(), again->numPoints()) << "a holder keeps its mesh";
}

TEST(VxPolyMesh, SphereAndSuperquadric)
{
    KWPtr<VxPolyMesh> sphere = VxPolyMesh::sphere(10, 12, 2.0f);
    EXPECT_EQ(sphere->numPoints(), 8u * 13u + 2u);
    EXPECT_EQ(sphere->numTriangles(), 7u * 12u * 2u + 2u * 12u);
    for (std::uint32_t i = 0; i < sphere->numPoints(); ++i) {
        EXPECT_NEAR(length(sphere->point(i)), 2.0, 1e-5);
        EXPECT_NEAR(length(sphere->normal(i)), 1.0, 1e-5);
    }
    // Three rings of four segments: one ring of five points (the first
    // repeated) at z = 0, then the south and north poles; eight triangles.
    KWPtr<VxPolyMesh> small = VxPolyMesh::sphere(3, 4, 1.0f);
    ASSERT_EQ(small->numPoints(), 7u);
    EXPECT_EQ(small->numTriangles(), 8u);
    for (std::uint32_t i = 0; i < 5; ++i)
        EXPECT_EQ(small->point(i).z, 0.0f) << i;
    EXPECT_EQ(small->point(4).x, small->point(0).x);
    EXPECT_EQ(small->point(5).z, -1.0f);
    EXPECT_EQ(small->point(6).z, 1.0f);
    // Within 0.00001 of the unit arguments the sphere itself comes back.
    KWPtr<VxPolyMesh> unit = VxPolyMesh::makeSuperquadric(KWVector3<double>(1, 1.000005, 1),
                                                          KWVector3<double>(1, 1, 0.999995), 16);
    KWPtr<VxPolyMesh> plain = VxPolyMesh::sphere(16, 16, 1.0f);
    ASSERT_EQ(unit->numPoints(), plain->numPoints());
    for (std::uint32_t i = 0; i < unit->numPoints(); ++i)
        EXPECT_EQ(unit->point(i).x, plain->point(i).x);
    // Exponents move every coordinate to sign(c)·|c|^e, then scale it.
    KWPtr<VxPolyMesh> shaped =
        VxPolyMesh::makeSuperquadric(KWVector3<double>(2, 3, 4), KWVector3<double>(0.5, 2, 1), 16);
    for (std::uint32_t i = 0; i < shaped->numPoints(); ++i) {
        const KWVector3<float>& u = plain->normal(i);
        const KWVector3<float>& p = shaped->point(i);
        EXPECT_NEAR(p.x, (u.x < 0 ? -1 : 1) * std::pow(std::fabs(u.x), 0.5) * 2, 1e-5);
        EXPECT_NEAR(p.y, (u.y < 0 ? -1 : 1) * std::pow(std::fabs(u.y), 2.0) * 3, 1e-5);
        EXPECT_NEAR(p.z, u.z * 4, 1e-5);
        EXPECT_NEAR(length(shaped->normal(i)), 1.0, 1e-4);
    }
}

TEST(VxPolyMesh, CastFindsTheNearestFace)
{
    KWPtr<VxPolyMesh> cube = VxPolyMesh::makePolyhedron(6);
    cube->transform(0, 3) = 10; // moved 10 along x
    VxSceneInstance instance;
    const VxRayHit hit = cube->cast(KWRay3<double>(KWVector3<double>(10, 0, 5), KWVector3<double>(0, 0, -1)),
                                    &instance);
    ASSERT_TRUE(hit.hit);
    const double half = 1.1547005383792517 / 2;
    EXPECT_NEAR(hit.point.z, half, 1e-6);
    EXPECT_NEAR(hit.point.x, 10, 1e-9);
    EXPECT_NEAR(hit.distance, 5 - half, 1e-6);
    EXPECT_TRUE(hit.instance);
    EXPECT_FALSE(cube->cast(KWRay3<double>(KWVector3<double>(0, 0, 5), KWVector3<double>(0, 0, -1)), &instance).hit);
    // A transform that cannot be inverted answers no hit.
    cube->transform(0, 0) = 0;
    EXPECT_FALSE(
        cube->cast(KWRay3<double>(KWVector3<double>(10, 0, 5), KWVector3<double>(0, 0, -1)), &instance).hit);
}

// Builds that share a mesh may ask for its bounding box at once, the first
// time on both threads: each gets the whole box, and under the thread
// sanitizer the filling-in is seen to be locked.
TEST(VxPolyMesh, TheBoundingBoxIsFilledInOnceForThreadsAsking)
{
    const KWPtr<VxPolyMesh> shared(new VxPolyMesh(*VxPolyMesh::polyhedron(20)));
    std::latch start(2);
    KWBox<double> boxes[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            shared->localBoundingBox(boxes[i]);
        });
    }
    for (std::thread& t : threads)
        t.join();
    KWBox<double> alone;
    VxPolyMesh(*VxPolyMesh::polyhedron(20)).localBoundingBox(alone);
    EXPECT_TRUE(boxes[0] == alone);
    EXPECT_TRUE(boxes[1] == alone);
    EXPECT_GT(alone.maxX, 0.5);
}

// A new mesh has the empty box. The nine-double triangle owns three new
// points with the flat normal (P2 − P0) × (P1 − P0), normalised unless it is
// shorter than 0.00001, and stores them as (P0, P2, P1); a pentagon is the
// fan (V0, V1, V2), (V0, V2, V3), (V0, V3, V4). Turning the faces swaps the
// last two indices without a new data version.
TEST(VxPolyMesh, FlatTrianglesAndPentagonsOwnTheirPoints)
{
    VxPolyMesh mesh;
    KWBox<double> box;
    mesh.localBoundingBox(box);
    EXPECT_EQ(box.minX, 1);
    EXPECT_EQ(box.maxX, -1);
    EXPECT_EQ(box.minY, 1);
    EXPECT_EQ(box.maxY, -1);
    EXPECT_EQ(box.minZ, 1);
    EXPECT_EQ(box.maxZ, -1);
    EXPECT_EQ(mesh.getDataVersion(), 0);

    EXPECT_EQ(mesh.addTriangle(0, 0, 0, 2, 0, 0, 0, 2, 0), 0u);
    EXPECT_EQ(mesh.getDataVersion(), 4) << "three points and the triangle";
    ASSERT_EQ(mesh.numPoints(), 3u);
    EXPECT_EQ(mesh.point(1), KWVector3<float>(2, 0, 0));
    EXPECT_EQ(mesh.point(2), KWVector3<float>(0, 2, 0));
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(mesh.normal(i), KWVector3<float>(0, 0, -1)) << i;
    const VxPolyMesh::Triangle& t = mesh.triangle(0);
    EXPECT_EQ(t.index[0], 0);
    EXPECT_EQ(t.index[1], 2);
    EXPECT_EQ(t.index[2], 1);

    // Shorter than 0.00001 (1e-6 here): left as it is.
    mesh.addTriangle(0, 0, 0, 0.001, 0, 0, 0, 0.001, 0);
    const KWVector3<float>& tiny = mesh.normal(3);
    EXPECT_EQ(tiny.x, 0.0f);
    EXPECT_EQ(tiny.y, 0.0f);
    EXPECT_FLOAT_EQ(tiny.z, -(0.001f * 0.001f));

    VxPolyMesh pentagon;
    const double v[15] = {1, 0, 0, 0.31, 0.95, 0, -0.81, 0.59, 0, -0.81, -0.59, 0, 0.31, -0.95, 0};
    EXPECT_EQ(pentagon.addPentagon(v), 2u);
    ASSERT_EQ(pentagon.numPoints(), 9u);
    const int fan[3][3] = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    for (std::uint32_t k = 0; k < 3; ++k) {
        const VxPolyMesh::Triangle& f = pentagon.triangle(k);
        EXPECT_EQ(f.index[0], int(3 * k));
        EXPECT_EQ(f.index[1], int(3 * k + 2));
        EXPECT_EQ(f.index[2], int(3 * k + 1));
        for (int c = 0; c < 3; ++c) {
            const KWVector3<float>& p = pentagon.point(3 * k + static_cast<std::uint32_t>(c));
            const int corner = fan[k][c];
            EXPECT_EQ(p.x, static_cast<float>(v[3 * corner])) << k << " " << c;
            EXPECT_EQ(p.y, static_cast<float>(v[3 * corner + 1])) << k << " " << c;
        }
    }
    const std::int32_t version = pentagon.getDataVersion();
    pentagon.reverseFaces();
    EXPECT_EQ(pentagon.getDataVersion(), version);
    EXPECT_EQ(pentagon.triangle(0).index[1], 1);
    EXPECT_EQ(pentagon.triangle(0).index[2], 2);
    EXPECT_THROW(pentagon.triangle(3), KWBadIndexException);
}

} // namespace
