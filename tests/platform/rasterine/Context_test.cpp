/*
 * Checks the rules for GL contexts on live ones: what a share group shares, how programs link per
 * context, how per-thread contexts live and die, and when objects are deleted. In the fixture
 * tests context() is current, and a sentry switches to another context for one block and then
 * restores it. Handles are often declared outside such a block so that they outlive its context.
 * Textures can be deleted from a living member of their group, but framebuffers only from their
 * own context, and the deletion tests build on that difference.
 */
#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GLConstants.h>
#include <rasterine/ObjectHandle.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/RSContext.h>
#include <rasterine/TextureHandle.h>

#include "support/GLTestContext.h"

#include <kernwell/KWException.h>

#include <epoxy/egl.h>

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <thread>
#include <vector>

using namespace Rasterine::GLenums;
using plexa::test::GLContextTest;

namespace {

constexpr const char* kVertex = "#version 120\nvoid main() { gl_Position = gl_Vertex; }\n";
// The output depends on `tint`, so the linker keeps the uniform and its location can be looked up.
constexpr const char* kFragment = "#version 120\nuniform vec4 tint;\nvoid main() { gl_FragColor = tint; }\n";

// Uploads one RGBA8 texel and reads it back in another context.
std::array<unsigned char, 4> readTexel(Rasterine::GL& gl, const Rasterine::TextureHandle& texture)
{
    std::array<unsigned char, 4> texel{};
    gl.bindTexture(kTexture2D, texture.getName());
    // The call writes the whole of level 0, so the texture must be 1 x 1 to fit the four bytes of
    // `texel`.
    gl.getTexImage(kTexture2D, 0, kRGBA, kUnsignedByte, texel.data());
    gl.bindTexture(kTexture2D, 0);
    return texel;
}

} // namespace

using ContextTest = GLContextTest;

TEST_F(ContextTest, SharedContextsSeeOneTextureAndOneProgram)
{
    Rasterine::ContextPtr other = Rasterine::makeSharedContext();
    ASSERT_NE(other, nullptr);
    // Sharing contexts have the same group number, while the generation identifies one single
    // context.
    EXPECT_EQ(other->shareGroup(), context().shareGroup());
    EXPECT_NE(other->generation(), context().generation());

    Rasterine::TextureHandle texture;
    Rasterine::ObjectHandle shader;
    {
        Rasterine::GL gl;
        texture = Rasterine::TextureHandle::create(gl, {kTexture2D, 1, 1, kRGBA8});
        const unsigned char red[4] = {255, 0, 0, 255};
        texture.texImage2D(gl, 0, kRGBA, kUnsignedByte, red);
        shader = Rasterine::createShaderObject(gl, kFragmentShader);
        ASSERT_TRUE(Rasterine::compileShader(gl, shader, {kFragment}));
        // Waits until the upload and the compile are complete; without it, another context could
        // use the objects before the changes are visible there.
        gl.finish();
    }
    {
        // The sentry comes before the GL object because GL takes the context that is current when
        // it is constructed.
        Rasterine::CurrentContextSentry sentry(other.get());
        Rasterine::GL gl;
        EXPECT_EQ(gl.context(), other.get());
        EXPECT_EQ(readTexel(gl, texture), (std::array<unsigned char, 4>{255, 0, 0, 255}));
        // The shader compiled in the first context links into a program here.
        Rasterine::ObjectHandle program = Rasterine::createProgramObject(gl);
        std::string log;
        EXPECT_TRUE(Rasterine::linkProgram(gl, program, {&shader}, &log)) << log;
        EXPECT_EQ(Rasterine::TextureHandle::find(texture.getName()), texture) << "found by name from a shared context";
    }
    EXPECT_TRUE(context().isCurrent()) << "the sentry restores the previous context";
}

TEST_F(ContextTest, ProgramHandleLinksOncePerContext)
{
    const Rasterine::ProgramHandle program = Rasterine::makeProgramHandle(kVertex, kFragment);
    Rasterine::ContextPtr other = Rasterine::makeSharedContext();
    unsigned first = 0;
    {
        Rasterine::GL gl;
        // The first id() call in a context links the program, and the second returns the same
        // number again.
        first = program.id(gl);
        EXPECT_NE(first, 0u);
        EXPECT_EQ(program.id(gl), first);
        EXPECT_GE(program.uniformLocation(gl, "tint"), 0);
        EXPECT_EQ(program.uniformLocation(gl, "absent"), -1);
    }
    {
        Rasterine::CurrentContextSentry sentry(other.get());
        Rasterine::GL gl;
        // The link status is queried in this context because a usable program is what matters
        // here, not whether its number matches the first.
        const unsigned second = program.id(gl);
        EXPECT_NE(second, 0u);
        int linked = 0;
        gl.getProgramiv(second, kLinkStatus, &linked);
        EXPECT_EQ(linked, 1);
    }
}

TEST_F(ContextTest, FailedCompileThrowsAndKeepsTheLog)
{
    // Making the handle does not compile anything, so the undeclared name only causes an error at
    // the first id() call below.
    const Rasterine::ProgramHandle program =
        Rasterine::makeProgramHandle(kVertex, "#version 120\nvoid main() { gl_FragColor = undeclared; }\n");
    Rasterine::GL gl;
    try {
        program.id(gl);
        FAIL() << "a broken shader compiled";
    } catch (const KWException& error) {
        EXPECT_EQ(error.message().toUTF8(), "compile failed");
    }
    EXPECT_FALSE(program.log().empty());
    EXPECT_THROW(program.id(gl), KWException) << "a context where the program failed does not retry";
}

TEST_F(ContextTest, PerThreadContextsBelongToTheirThreads)
{
    Rasterine::TextureHandle texture;
    {
        Rasterine::GL gl;
        texture = Rasterine::TextureHandle::create(gl, {kTexture2D, 1, 1, kRGBA8});
        const unsigned char green[4] = {0, 255, 0, 255};
        texture.texImage2D(gl, 0, kRGBA, kUnsignedByte, green);
        // The green texel must be complete before the threads read it from their own contexts.
        gl.finish();
    }
    const Rasterine::ProgramHandle program = Rasterine::makeProgramHandle(kVertex, kFragment);

    // Each thread fills its own element, and the checks run after the joins, so no lock is needed.
    struct Result {
        std::uint64_t generation = 0;
        std::uint64_t group = 0;
        bool sameOnSecondCall = false;
        std::array<unsigned char, 4> texel{};
        unsigned program = 0;
    };
    std::array<Result, 2> results;
    auto work = [&](Result& result) {
        // The context ends with its thread, so the pointer must not leave this function. Only the
        // generation number is kept, and it can still be looked up afterwards.
        Rasterine::Context* own = RSGetPerThreadContext();
        result.sameOnSecondCall = RSGetPerThreadContext() == own;
        result.generation = own->generation();
        result.group = own->shareGroup();
        // Makes the thread's own context current, which the GL calls below need, since a new
        // thread starts without one.
        RSPerThreadSetCurrentContextSentry sentry;
        Rasterine::GL gl;
        result.texel = readTexel(gl, texture);
        result.program = program.id(gl);
    };
    // std::thread copies its arguments, so std::ref is needed for the function to fill the real
    // elements.
    std::thread a(work, std::ref(results[0]));
    std::thread b(work, std::ref(results[1]));
    a.join();
    b.join();

    for (const Result& result : results) {
        EXPECT_TRUE(result.sameOnSecondCall);
        EXPECT_EQ(result.group, context().shareGroup());
        EXPECT_EQ(result.texel, (std::array<unsigned char, 4>{0, 255, 0, 255}));
        EXPECT_NE(result.program, 0u);
        EXPECT_FALSE(Rasterine::contextAlive(result.generation)) << "a thread's context ends with the thread";
    }
    EXPECT_NE(results[0].generation, results[1].generation);
}

TEST_F(ContextTest, ANewContextNeverTakesAnOldGeneration)
{
    // Every other context is made in the same storage, so that those come
    // at the address of a destroyed one.
    alignas(Rasterine::Context) unsigned char storage[sizeof(Rasterine::Context)];
    std::set<std::uint64_t> generations;
    for (int i = 0; i < 8; ++i) {
        // A storage request applies to the next context only, so rounds 0, 2, 4 and 6 land in
        // `storage` and the odd rounds elsewhere.
        if (i % 2 == 0)
            Rasterine::makeNextContextIn(storage);
        Rasterine::ContextPtr made = Rasterine::makeContext();
        EXPECT_EQ(static_cast<void*>(made.get()) == static_cast<void*>(storage), i % 2 == 0) << i;
        // insert() reports false for a repeated number, so this fails if a context at a reused
        // address also takes over an old generation.
        EXPECT_TRUE(generations.insert(made->generation()).second);
        const std::uint64_t generation = made->generation();
        EXPECT_EQ(Rasterine::findContextByGeneration(generation), made);
        // `made` must be the last owner here: the context has to be gone before the check below,
        // and before `storage` is requested again.
        made.reset();
        EXPECT_FALSE(Rasterine::contextAlive(generation));
    }
    EXPECT_EQ(generations.size(), 8u);
}

TEST_F(ContextTest, StorageStillHoldingAContextIsRefused)
{
    alignas(Rasterine::Context) unsigned char storage[sizeof(Rasterine::Context)];
    Rasterine::makeNextContextIn(storage);
    Rasterine::ContextPtr first = Rasterine::makeContext();
    // `first` still lives in the storage, so the next makeContext() must throw instead of
    // constructing over it.
    Rasterine::makeNextContextIn(storage);
    EXPECT_THROW(Rasterine::makeContext(), KWIllegalArgumentException);
    Rasterine::ContextPtr elsewhere = Rasterine::makeContext(); // the request was used up
    EXPECT_NE(static_cast<void*>(elsewhere.get()), static_cast<void*>(storage));
    // The refused attempt must not have harmed the context that occupies the storage.
    EXPECT_TRUE(Rasterine::contextAlive(first->generation()));
}

TEST_F(ContextTest, ReleaseOffItsContextIsDeferredUntilItIsCurrent)
{
    Rasterine::ContextPtr other = Rasterine::makeSharedContext();
    // Declared outside the block so that the handle is still held when its context is no longer
    // current.
    Rasterine::ObjectHandle framebuffer;
    {
        Rasterine::CurrentContextSentry sentry(other.get());
        Rasterine::GL gl;
        // Framebuffers are not shared: only their own context can delete one.
        framebuffer = Rasterine::Framebuffer(gl).handle();
        gl.bindFramebuffer(kFramebuffer, framebuffer.name()); // a generated name becomes an object when bound
        gl.bindFramebuffer(kFramebuffer, 0);
        EXPECT_TRUE(gl.isFramebuffer(framebuffer.name()));
    }
    // The name is saved first because the handle no longer refers to the framebuffer after the
    // reset.
    const unsigned name = framebuffer.name();
    framebuffer.reset(); // this test's context is current: queued on the other
    EXPECT_EQ(other->pendingDeletions(), 1u);
    {
        Rasterine::CurrentContextSentry sentry(other.get());
        // The queue is already empty before any GL call, so making the context current is what
        // carries out waiting deletions.
        EXPECT_EQ(other->pendingDeletions(), 0u);
        Rasterine::GL gl;
        EXPECT_FALSE(gl.isFramebuffer(name));
    }
}

TEST_F(ContextTest, ASharedObjectOutlivingItsContextIsDeletedInItsGroup)
{
    Rasterine::TextureHandle texture;
    std::uint64_t madeIn = 0;
    {
        // The order of these two matters: the sentry is destroyed first and restores the previous
        // context, and only then does the short-lived one go.
        Rasterine::ContextPtr shortLived = Rasterine::makeSharedContext();
        Rasterine::CurrentContextSentry sentry(shortLived.get());
        Rasterine::GL gl;
        texture = Rasterine::TextureHandle::create(gl, {kTexture2D, 4, 4, kRGBA8});
        // The number stays usable after the context is destroyed, unlike a pointer to it.
        madeIn = shortLived->generation();
    }
    EXPECT_EQ(texture.getContextGeneration(), madeIn);
    EXPECT_FALSE(Rasterine::contextAlive(madeIn));
    const unsigned name = texture.getName();
    Rasterine::GL gl;
    EXPECT_TRUE(gl.isTexture(name)) << "the texture outlives its context in the share group";
    // Assigning an empty handle drops the last reference. A member of the texture's group is
    // current here, so the deletion happens at once instead of being queued.
    texture = Rasterine::TextureHandle();
    EXPECT_FALSE(gl.isTexture(name)) << "released on a living member of its group";
}

TEST_F(ContextTest, ASharedObjectLetGoWithNoContextCurrentIsDeletedByTheNextMemberCurrent)
{
    // Released on a thread with no context current, after its own context
    // went: the group's master context may never be current again, so the
    // member of the group current next deletes it (this test's context).
    Rasterine::TextureHandle texture;
    {
        Rasterine::ContextPtr shortLived = Rasterine::makeSharedContext();
        Rasterine::CurrentContextSentry sentry(shortLived.get());
        Rasterine::GL gl;
        texture = Rasterine::TextureHandle::create(gl, {kTexture2D, 4, 4, kRGBA8});
    }
    const unsigned name = texture.getName();
    // A new thread has no current context, so the release cannot delete the texture there. The
    // join completes the release before this thread goes on.
    std::thread([&] { texture = Rasterine::TextureHandle(); }).join();
    Rasterine::Context* master = Rasterine::masterContext();
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->pendingDeletions(), 0u) << "left for the master context, which nothing makes current";
    Rasterine::GL gl;
    EXPECT_FALSE(gl.isTexture(name)) << "the member current here deleted it";
}

TEST_F(ContextTest, AnAdoptedContextJoinsTheGroupOfTheContextItSharesWith)
{
    Rasterine::Context* master = Rasterine::masterContext();
    ASSERT_NE(master, nullptr);
    // The display is taken from the context current on this thread, so that the native context is
    // created on the same one.
    EGLDisplay display = eglGetCurrentDisplay();
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    struct Case {
        const char* what;
        bool told;
    };
    for (const Case& c : {Case{"told whom it shares with", true}, Case{"told nothing", false}}) {
        // At the EGL level the new context shares with the master in both cases. Only what the
        // adopting call is told about it differs.
        EGLContext native = eglCreateContext(display, EGL_NO_CONFIG_KHR, master->nativeHandle(), attributes);
        ASSERT_NE(native, EGL_NO_CONTEXT) << c.what;
        unsigned name = 0;
        {
            Rasterine::ContextPtr adopted =
                Rasterine::adoptNativeContext(display, native, false, c.told ? master : nullptr);
            EXPECT_EQ(adopted->shareGroup() == master->shareGroup(), c.told) << c.what;
            Rasterine::TextureHandle texture;
            {
                Rasterine::CurrentContextSentry sentry(adopted.get());
                Rasterine::GL gl;
                texture = Rasterine::TextureHandle::create(gl, {kTexture2D, 4, 4, kRGBA8});
                name = texture.getName();
            }
            // The wrapper goes before the texture handle, so the release has to rely on the
            // recorded share group and not on the creating context.
            adopted.reset();
            // The object lives on in the EGL share group of the toolkit's
            // context; only a context known to share can delete it.
            texture = Rasterine::TextureHandle();
        }
        // The native context belongs to the test, which destroys it after the wrapper and the
        // handle have let go.
        eglDestroyContext(display, native);
        Rasterine::GL gl;
        ASSERT_TRUE(context().makeCurrent());
        // In the told case the texture is gone. In the other it still exists, because no context
        // was known to share with it, so the test deletes it by name.
        EXPECT_EQ(gl.isTexture(name), !c.told) << c.what;
        if (!c.told)
            gl.deleteTextures(1, &name);
    }
}

TEST_F(ContextTest, AnUnsharedObjectOutlivingItsContextIsDroppedSafely)
{
    Rasterine::ObjectHandle framebuffer;
    {
        // As with the shared texture, the sentry must end before the context does. Here the
        // framebuffer disappears together with its context.
        Rasterine::ContextPtr shortLived = Rasterine::makeSharedContext();
        Rasterine::CurrentContextSentry sentry(shortLived.get());
        Rasterine::GL gl;
        framebuffer = Rasterine::Framebuffer(gl).handle();
    }
    framebuffer.reset(); // its context and the framebuffer are gone: nothing to do
    // Nothing may be queued on the surviving context, where the same number could name a different
    // framebuffer.
    EXPECT_EQ(context().pendingDeletions(), 0u);
}

TEST_F(ContextTest, AContextCurrentOnAnotherThreadIsRefused)
{
    // Both flags start opposite to the expected results, so a thread body that did nothing would
    // fail the test.
    bool madeCurrent = true;
    bool sentryThrew = false;
    std::thread([&] {
        // A context can be current on only one thread at a time, and the test thread holds this
        // one. makeCurrent() reports that as false, whereas the sentry throws.
        madeCurrent = context().makeCurrent();
        try {
            Rasterine::CurrentContextSentry sentry(&context());
        } catch (const KWException&) {
            sentryThrew = true;
        }
    }).join();
    EXPECT_FALSE(madeCurrent);
    EXPECT_TRUE(sentryThrew);
    // The failed attempts must not take the context away from the thread that has it.
    EXPECT_TRUE(context().isCurrent());
}

TEST(ContextSentryTest, RestoresNoContext)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    // Starts with no current context, so the sentry has nothing but that empty state to restore.
    Rasterine::Context::clearCurrent();
    {
        // Without an argument the sentry makes this thread's own context current.
        RSPerThreadSetCurrentContextSentry sentry;
        EXPECT_EQ(Rasterine::currentContext(), RSGetPerThreadContext());
        EXPECT_EQ(RSLMasterCGLContext(), Rasterine::masterContext());
        EXPECT_NE(RSLMasterCGLContext(), nullptr);
    }
    EXPECT_EQ(Rasterine::currentContext(), nullptr);
    // Ends the context made for this thread, which would otherwise last as long as the thread
    // does.
    Rasterine::releasePerThreadContext();
}

TEST(ContextVirtualScreenTest, IsKeptPerContext)
{
    std::string why;
    ASSERT_TRUE(Rasterine::contextsAvailable(&why)) << "no OpenGL context can be made: " << why;
    Rasterine::ContextPtr context = Rasterine::makeContext();
    EXPECT_EQ(RSContext::getVirtualScreen(context.get()), 0);
    // The value is set through the static function and read through the member, which shows that
    // both use the same state. A null context reads as 0.
    RSContext::setVirtualScreen(context.get(), 2);
    EXPECT_EQ(context->getVirtualScreen(), 2);
    EXPECT_EQ(RSContext::getVirtualScreen(nullptr), 0);
    // Looking up the native handle must give back the existing wrapper, not a second one for the
    // same context.
    EXPECT_EQ(RSFindContext(context->nativeHandle()), context.get());
}
