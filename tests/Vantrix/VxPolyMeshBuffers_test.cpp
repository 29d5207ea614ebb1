// Mesh buffers: growth by doubling, one upload per data version and
// context, buffer sets per context and per mesh, their reuse through the
// pools, moves that give a set back once, the mirrored winding, and meshes
// drawn on two contexts while a third thread sets their colour.

#include <Vantrix/VxContext.h>
#include <Vantrix/VxPolyMesh.h>

#include "support/GLRecorder.h"
#include "support/GLTestContext.h"

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLConstants.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace vxmeshbuffertest {

using plexa::test::GLRecorder;

constexpr unsigned kArrayBuffer = Rasterine::GLenums::kArrayBuffer;

TEST(VxPolyMeshBuffer, GrowsByDoublingFrom128AndNeverShrinks)
{
    // The rows run in order on one buffer, so each expected capacity rests on the rows before it:
    // 96 bytes take the starting 128, 312 pass 256 and end at 512, 96 and 512 then fit as they
    // are, and 513 doubles once more to 1024.
    struct Step {
        std::uint64_t bytes;
        std::uint64_t capacity;
        bool reallocated;
    };
    // 8 points, 26 points, 8 points again.
    const Step steps[] = {{96, 128, true}, {312, 512, true}, {96, 512, false}, {512, 512, false}, {513, 1024, true}};
    GLRecorder gl;
    Rasterine::GL calls;
    VxPolyMeshBuffer buffer;
    // 1024 floats are 4096 bytes, well past the largest step of 513 bytes and the largest capacity
    // of 1024, so reads from the source stay inside it.
    std::vector<float> data(1024, 1.0f);
    for (const Step& s : steps) {
        // Starts the record afresh, so the call counts below belong to this step alone.
        gl.clear();
        buffer.bufferDataPad(calls, kArrayBuffer, s.bytes, data.data());
        EXPECT_EQ(buffer.capacity, s.capacity) << s.bytes;
        EXPECT_EQ(buffer.size, s.bytes) << s.bytes;
        const auto allocations = gl.named("bufferData");
        ASSERT_EQ(allocations.size(), s.reallocated ? 1u : 0u) << s.bytes;
        if (s.reallocated) {
            EXPECT_EQ(allocations[0].args[1], double(s.capacity));
        }
        // Data is written on each step, whether or not storage was allocated, and with the exact
        // byte count: the first step allocates 128 bytes but writes 96. Argument 1 of bufferData
        // and argument 2 of bufferSubData are the sizes.
        const auto writes = gl.named("bufferSubData");
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].args[2], double(s.bytes));
    }
    buffer.cleanup();
    EXPECT_EQ(buffer.capacity, 0u);
    EXPECT_EQ(buffer.name(), 0u);
}

TEST(VxPolyMesh, MirroredTransformsTurnTheWindingForTheDrawOnly)
{
    // The last two rows differ only in the winding in force before the draw. The expected calls
    // swap with it, so a draw that always set clockwise and then counter-clockwise would fail the
    // third row.
    struct Case {
        double xScale;
        unsigned before;
        std::vector<unsigned> set; // frontFace calls in order
    };
    const Case cases[] = {
        {1.0, Rasterine::GLenums::kCCW, {}},
        {-1.0, Rasterine::GLenums::kCCW, {Rasterine::GLenums::kCW, Rasterine::GLenums::kCCW}},
        {-1.0, Rasterine::GLenums::kCW, {Rasterine::GLenums::kCCW, Rasterine::GLenums::kCW}},
    };
    for (const Case& c : cases) {
        GLRecorder gl;
        // The recorder answers the query for the current winding with this row's value, which is
        // what the draw has to turn round and later put back.
        gl.answer(Rasterine::GLenums::kFrontFace, {double(c.before)});
        KWPtr<VxPolyMesh> cube = VxPolyMesh::makePolyhedron(6);
        VxContext context;
        // A negative x scale alone makes the determinant negative, which turns the triangles'
        // winding round on screen.
        context.transform(0, 0) = c.xScale;
        cube->draw(context);
        const auto faces = gl.named("frontFace");
        ASSERT_EQ(faces.size(), c.set.size()) << c.xScale;
        for (std::size_t i = 0; i < faces.size(); ++i)
            EXPECT_EQ(unsigned(faces[i].args[0]), c.set[i]);
        // The draw comes between the two.
        const auto& calls = gl.calls();
        // Zero stands for no draw found and calls.size() for no frontFace found. The loop keeps
        // the last drawElements and the first frontFace.
        std::size_t draw = 0, firstFace = calls.size();
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].name == "drawElements")
                draw = i;
            if (calls[i].name == "frontFace" && firstFace == calls.size())
                firstFace = i;
        }
        ASSERT_TRUE(draw > 0);
        // The cube has 12 triangles of three indices each, so 36 indices are drawn.
        EXPECT_EQ(gl.named("drawElements")[0].args[1], 36.0);
        if (!c.set.empty()) {
            EXPECT_LT(firstFace, draw);
        }
    }
}

TEST(VxPolyMesh, BufferPoolObjectsMoveAndGiveTheirSetBackOnce)
{
    auto pool = std::make_shared<VxPolyMeshBufferPool>();
    {
        VxPolyMesh::BufferPoolObject a;
        a.buffers = pool->getBuffers();
        a.pool = pool;
        // Kept as a plain address, to show that both moves hand on the very same set and never
        // fetch another.
        const VxPolyMeshBuffers* set = a.buffers.get();
        EXPECT_EQ(pool->handedOut(), 1);
        VxPolyMesh::BufferPoolObject b(std::move(a));
        // The moved-from object must be empty, or its destructor would give the set back a second
        // time. When the block ends a and b hold nothing, so c alone returns the set: handedOut
        // goes from 1 to 0 and freeCount from 0 to 1.
        EXPECT_FALSE(a.buffers);
        EXPECT_EQ(b.buffers.get(), set);
        VxPolyMesh::BufferPoolObject c;
        c = std::move(b);
        EXPECT_EQ(c.buffers.get(), set);
        EXPECT_EQ(pool->handedOut(), 1);
        EXPECT_EQ(pool->freeCount(), 0u);
    }
    EXPECT_EQ(pool->handedOut(), 0);
    EXPECT_EQ(pool->freeCount(), 1u);
    // Without its pool a set is simply let go.
    VxPolyMesh::BufferPoolObject orphan;
    orphan.buffers = pool->getBuffers();
    orphan.pool = pool;
    pool.reset();
    orphan.cleanup();
    EXPECT_FALSE(orphan.buffers);
}

// Counts the buffer writes made through Rasterine::GL on this thread,
// passing every call on to the driver.
struct UploadCounter {
    // One count per thread, shared by the counters living on that thread. Making a new counter
    // sets it to zero even while an older one is still alive.
    static inline thread_local int writes = 0;
    static const Rasterine::GL::Dispatch& table()
    {
        // Built once, on the first call, as a copy of the default table with a single entry
        // replaced; the other GL calls go straight to the driver's functions.
        static const Rasterine::GL::Dispatch t = [] {
            Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
            d.bufferSubData = [](unsigned target, long offset, long size, const void* data) {
                ++writes;
                Rasterine::GL::defaultDispatch().bufferSubData(target, offset, size, data);
            };
            return d;
        }();
        return t;
    }
    // The override lasts as long as the counter object, so only writes made during its lifetime
    // are counted.
    Rasterine::GL::DispatchOverride override{table()};
    UploadCounter() { writes = 0; }
};

class VxPolyMeshGL : public plexa::test::GLContextTest {};

TEST_F(VxPolyMeshGL, UploadsOncePerDataVersionAndContext)
{
    Rasterine::GL calls;
    plexa::test::OffscreenTarget target(calls, 16, 16);
    target.bind(calls);
    UploadCounter counter;
    VxContext context;
    KWPtr<VxPolyMesh> mesh = VxPolyMesh::sphere(3, 4, 1.0f);
    // Seven points and eight triangles fix the byte sizes checked further down.
    ASSERT_EQ(mesh->numPoints(), 7u);
    ASSERT_EQ(mesh->numTriangles(), 8u);
    struct Step {
        const char* what;
        int writes; // three buffers per upload
    };
    auto draw = [&](const Step& s) {
        // Counts by difference, not from zero, because the inner counter in the second context
        // resets and raises the same thread's count before the last use of this lambda.
        const int before = UploadCounter::writes;
        mesh->draw(context);
        EXPECT_EQ(UploadCounter::writes - before, s.writes) << s.what;
    };
    draw({"first draw", 3});
    draw({"second draw", 0});
    // Turning the faces leaves the data version alone, so the next draw finds its buffers up to
    // date and writes nothing.
    mesh->reverseFaces();
    draw({"reversed faces alone", 0});
    mesh->addPoint(KWVector3<float>(2, 0, 0));
    draw({"after addPoint", 3});
    const auto set = mesh->buffersForCurrentContext();
    ASSERT_TRUE(set);
    // Eight points of three floats make 96 bytes, and so do eight triangles of three 4-byte
    // indices. The seven points of the first upload took 84 bytes, so both uploads fit the
    // capacity of 128.
    EXPECT_EQ(set->buffers[0].size, 12u * 8u);
    EXPECT_EQ(set->buffers[0].capacity, 128u);
    // The point without a normal still has one in the buffer.
    EXPECT_EQ(set->buffers[1].size, 12u * 8u);
    EXPECT_EQ(set->buffers[2].size, 12u * 8u);
    EXPECT_NE(set->buffers[0].name(), 0u);

    // A second context gets a set of its own, uploaded once; a change
    // uploads again in each context.
    Rasterine::ContextPtr other = Rasterine::makeSharedContext();
    {
        // Declared first in the block and so destroyed last: the GL objects below are torn down
        // while the second context is still current.
        Rasterine::CurrentContextSentry sentry(other.get());
        Rasterine::GL otherCalls;
        plexa::test::OffscreenTarget otherTarget(otherCalls, 16, 16);
        otherTarget.bind(otherCalls);
        UploadCounter inner;
        mesh->draw(context);
        mesh->draw(context);
        // Two draws, one upload of three buffers. After dataChanged the total rises to six, as
        // this context uploads once more.
        EXPECT_EQ(UploadCounter::writes, 3);
        EXPECT_NE(mesh->buffersForCurrentContext().get(), set.get());
        mesh->dataChanged();
        mesh->draw(context);
        EXPECT_EQ(UploadCounter::writes, 6);
        // GL keeps its error state per context, so this one is asked before the block ends, and
        // the first context separately at the end of the test.
        EXPECT_EQ(otherCalls.getError(), 0u);
    }
    target.bind(calls);
    draw({"changed, back in the first context", 3});
    EXPECT_EQ(Rasterine::GL().getError(), 0u);
}

// Keeps the bytes of every buffer write made on this thread, passing the
// call on to the driver.
struct UploadRecorder {
    static inline thread_local std::vector<std::vector<unsigned char>> writes;
    static const Rasterine::GL::Dispatch& table()
    {
        static const Rasterine::GL::Dispatch t = [] {
            Rasterine::GL::Dispatch d = Rasterine::GL::defaultDispatch();
            d.bufferSubData = [](unsigned target, long offset, long size, const void* data) {
                const auto* bytes = static_cast<const unsigned char*>(data);
                // Copies the bytes during the call, since the caller's memory need not outlive it.
                writes.emplace_back(bytes, bytes + size);
                Rasterine::GL::defaultDispatch().bufferSubData(target, offset, size, data);
            };
            return d;
        }();
        return t;
    }
    Rasterine::GL::DispatchOverride override{table()};
    UploadRecorder() { writes.clear(); }
};

TEST_F(VxPolyMeshGL, DuplicatedPointsGoUpWithZeroNormals)
{
    Rasterine::GL calls;
    plexa::test::OffscreenTarget target(calls, 16, 16);
    target.bind(calls);
    VxContext context;
    KWPtr<VxPolyMesh> mesh = VxPolyMesh::sphere(3, 4, 1.0f);
    ASSERT_EQ(mesh->numPoints(), 7u);
    const std::int32_t version = mesh->getDataVersion();
    // The sphere's points are numbered 0 to 6, so the copies become 7 and 8. Each returned index
    // is the point count before the call.
    EXPECT_EQ(mesh->duplicatePoint(2), 7u);
    EXPECT_EQ(mesh->duplicatePoint(5), 8u);
    EXPECT_NE(mesh->getDataVersion(), version);
    EXPECT_EQ(mesh->numPoints(), 9u);
    EXPECT_EQ(mesh->point(7), mesh->point(2));
    EXPECT_EQ(mesh->point(8), mesh->point(5));

    // Made just before the draw, so that the record holds that draw's three writes and nothing
    // earlier.
    UploadRecorder recorder;
    mesh->draw(context);
    ASSERT_EQ(UploadRecorder::writes.size(), 3u) << "points, normals, triangles";
    const std::vector<unsigned char>& normals = UploadRecorder::writes[1];
    // Nine normals of 12 bytes: the buffer has one for each point, including the two duplicates,
    // so the normals stay in step with the points when drawn.
    ASSERT_EQ(normals.size(), 12u * 9u);
    std::vector<float> n(normals.size() / sizeof(float));
    // Copying into a float vector avoids reading floats through a pointer to bytes.
    std::memcpy(n.data(), normals.data(), normals.size());
    for (std::size_t i = 0; i < 7; ++i) {
        const KWVector3<float>& expected = mesh->normal(static_cast<std::uint32_t>(i));
        EXPECT_EQ(KWVector3<float>(n[3 * i], n[3 * i + 1], n[3 * i + 2]), expected) << i;
    }
    for (std::size_t i = 7; i < 9; ++i)
        EXPECT_EQ(KWVector3<float>(n[3 * i], n[3 * i + 1], n[3 * i + 2]), KWVector3<float>(0, 0, 0)) << i;
    EXPECT_EQ(Rasterine::GL().getError(), 0u);
}

TEST_F(VxPolyMeshGL, MeshesHoldDifferentSetsAndReleasedSetsAreReused)
{
    Rasterine::GL calls;
    plexa::test::OffscreenTarget target(calls, 16, 16);
    target.bind(calls);
    VxContext context;
    // These must be new meshes from makePolyhedron. A mesh from polyhedron is also held by a
    // cache, so resetting the pointer below would not end it and its set would not come back.
    KWPtr<VxPolyMesh> a = VxPolyMesh::makePolyhedron(4);
    KWPtr<VxPolyMesh> b = VxPolyMesh::makePolyhedron(8);
    a->draw(context);
    b->draw(context);
    const VxPolyMeshBuffers* setA = a->buffersForCurrentContext().get();
    const VxPolyMeshBuffers* setB = b->buffersForCurrentContext().get();
    ASSERT_TRUE(setA && setB);
    EXPECT_NE(setA, setB);
    EXPECT_NE(setA->buffers[0].name(), setB->buffers[0].name());
    // Read while a still holds the set, for comparison after the set has changed hands.
    const unsigned nameA = setA->buffers[0].name();
    a.reset();
    // The next new mesh drawn here takes the set a gave back, buffers and
    // all (it fits in them).
    KWPtr<VxPolyMesh> c = VxPolyMesh::makePolyhedron(4);
    c->draw(context);
    EXPECT_EQ(c->buffersForCurrentContext().get(), setA);
    EXPECT_EQ(c->buffersForCurrentContext()->buffers[0].name(), nameA);
    EXPECT_EQ(Rasterine::GL().getError(), 0u);
}

// Two threads, each with its own context, draw the shared primitives while
// a third sets their colour (the thread sanitizer watches the colour).
TEST_F(VxPolyMeshGL, PrimitivesDrawOnTwoContextsWhileColoursChange)
{
    // These come from the shared caches, so both drawing threads and the painter work on the same
    // three objects.
    std::vector<KWPtr<VxPolyMesh>> meshes = {VxPolyMesh::polyhedron(6), VxPolyMesh::polyhedron(12),
                                             VxPolyMesh::superquadric(KWVector3<double>(1, 1, 1),
                                                                      KWVector3<double>(0.5, 0.5, 1), 12)};
    std::atomic<int> drawn{0};
    std::atomic<bool> failed{false};
    // Captures by reference, which holds because the threads are joined before the captured locals
    // go. An exception leaving a thread's function would end the whole program, so it is turned
    // into the failed flag.
    auto drawer = [&] {
        try {
            // The context is made first and destroyed last, after the target, the GL object and
            // the sentry that depend on it.
            Rasterine::ContextPtr own = Rasterine::makeSharedContext();
            Rasterine::CurrentContextSentry sentry(own.get());
            Rasterine::GL gl;
            plexa::test::OffscreenTarget target(gl, 32, 32);
            target.bind(gl);
            VxContext context;
            for (int round = 0; round < 50; ++round)
                for (const KWPtr<VxPolyMesh>& m : meshes) {
                    m->draw(context);
                    ++drawn;
                }
            // Waits until the queued drawing is done, before the error is read and the context
            // goes.
            gl.finish();
            if (gl.getError() != 0)
                failed = true;
        } catch (...) {
            failed = true;
        }
    };
    std::thread first(drawer), second(drawer);
    std::thread painter([&] {
        for (int i = 0; i < 2000; ++i)
            for (const KWPtr<VxPolyMesh>& m : meshes)
                m->setColor(KWVector4<float>(float(i % 7) / 7.0f, 0.5f, 0.25f, 1.0f));
    });
    first.join();
    second.join();
    painter.join();
    EXPECT_FALSE(failed);
    // Two threads, 50 rounds and three meshes make 300 draws; a thread stopped by an exception
    // would leave the count short.
    EXPECT_EQ(drawn.load(), 2 * 50 * 3);
    // The meshes live on in the caches, so the painter's last colour would otherwise show up
    // wherever they are asked for next. By now the threads are joined.
    for (const KWPtr<VxPolyMesh>& m : meshes)
        m->setColor(KWVector4<float>(0, 0, 0, 1));
}

} // namespace vxmeshbuffertest
