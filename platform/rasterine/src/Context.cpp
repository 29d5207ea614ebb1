/*
 * Makes, adopts and tracks OpenGL contexts on EGL, and gets GL objects deleted where their names
 * are valid. A process-wide registry under one mutex finds living contexts by generation or native
 * handle and counts the members of each share group. A deletion runs at once when a fitting
 * context is current; otherwise it waits in the owner's queue, or in the group's orphan list once
 * the owner is gone, until a suitable context is made current. Per-thread contexts share with the
 * master context, and the sentries switch contexts for a scope and then restore the previous one.
 */
#include "ContextImpl.h"

#include <kernwell/KWException.h>

#include <epoxy/gl.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <utility>

namespace Rasterine {

namespace {
// Where makeNextContextIn asked this thread's next context to be built.
thread_local void* tNextContextStorage = nullptr;
} // namespace

class ContextFactory {
public:
    static ContextPtr make(std::unique_ptr<Context::Impl> impl);
};

// The request counts for this thread only and is used up by the next context made on it; null
// withdraws it. The caller keeps the memory and must leave it in place until the context built
// there has died.
void makeNextContextIn(void* storage)
{
    tNextContextStorage = storage;
}

namespace {

// Generations start at 1 because 0 stands for no context. A number is not handed out twice, so a
// stale generation cannot match a later context, as a reused address or native handle could.
std::atomic<std::uint64_t> gNextGeneration{1};
// Set once the first context is known: until then nobody can have one
// current, and code that never uses GL never loads EGL.
std::atomic<bool> gAnyContext{false};
// Bumped whenever a context dies, so per-thread look-up caches start over.
std::atomic<std::uint64_t> gDeathEpoch{1};

struct Registry {
    std::mutex mutex;
    // Weak, so that being listed does not keep a context alive; lock() yields null as soon as the
    // last owner has let go.
    std::map<std::uint64_t, std::weak_ptr<Context>> byGeneration;
    // Plain pointers, valid because ~Context removes its own entry under the mutex before the
    // object goes.
    std::map<EGLContext, Context*> byNative;
    // A strong reference: the master stays alive until setMasterContext replaces it.
    ContextPtr master;
    MasterContextFactory masterFactory;
    /// Living contexts per share group.
    std::map<std::uint64_t, int> members;
    /// Shared objects whose own context is gone, by share group: whichever
    /// member of the group is next current here deletes them.
    std::map<std::uint64_t, std::vector<std::pair<ObjectKind, unsigned>>> orphans;

    EGLDisplay display = EGL_NO_DISPLAY;
    // Set by the first attempt, successful or not, so a failed start-up is not repeated. Only
    // adoptNativeContext can still supply a display after that.
    bool displayTried = false;
    std::string displayError;
    bool noConfigContext = false;
    EGLConfig config = nullptr;
};

// Never destroyed: contexts and texture handles may be released during
// teardown at exit, after function-local statics are gone.
Registry& registry()
{
    static auto* instance = new Registry;
    return *instance;
}

} // namespace

ContextPtr ContextFactory::make(std::unique_ptr<Context::Impl> impl)
{
    // Taking the request also clears it, so it cannot leak into a later context even when the
    // check below throws.
    void* const storage = std::exchange(tNextContextStorage, nullptr);
    if (!storage)
        return ContextPtr(new Context(std::move(impl)));
    {
        // A context that someone else still holds may live there yet.
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        for (const auto& [native, context] : r.byNative)
            if (static_cast<void*>(context) == storage) {
                // Ownership came in with impl, so the refused native context is destroyed before
                // the throw. An adopted one that still belongs to its caller is left alone.
                if (impl->owned)
                    eglDestroyContext(impl->display, impl->context);
                KW_THROW(KWIllegalArgumentException, "makeNextContextIn: a living context is in the storage");
            }
    }
    // The deleter only runs the destructor, because the storage belongs to whoever called
    // makeNextContextIn.
    return ContextPtr(new (storage) Context(std::move(impl)), [](Context* context) { context->~Context(); });
}

namespace {

// Looks for a whole word in a space-separated list. Searching for EGL_KHR_no_config in a list that
// holds only EGL_KHR_no_config_context finds the text, but the next character is an underscore, so
// it is no match and the search goes on behind it. A null list, which EGL returns on failure, has
// no extensions.
bool hasExtension(const char* list, const char* name)
{
    if (!list)
        return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = list; (p = std::strstr(p, name)) != nullptr; p += length) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == ' ' || p[length] == '\0';
        if (startOk && endOk)
            return true;
    }
    return false;
}

// EGL answers eglGetCurrentContext for the thread's bound API, which starts
// out as OpenGL ES: bind desktop OpenGL once per thread.
void bindDesktopGL()
{
    thread_local bool bound = false;
    if (!bound) {
        eglBindAPI(EGL_OPENGL_API);
        bound = true;
    }
}

// Formats an EGL error the way the EGL headers write it: 12291 becomes 0x3003.
std::string hex(EGLint value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

// Called with the registry locked.
EGLDisplay openDisplayLocked(Registry& r)
{
    if (r.displayTried)
        return r.display;
    // Marked before any step can fail. Each early return below leaves r.display at EGL_NO_DISPLAY
    // and the reason in displayError, and later calls get that same answer.
    r.displayTried = true;

    // libepoxy looks up EGL functions when they are first called, so the library is probed before
    // the first such call; its absence then becomes a readable reason.
    if (!dlopen("libEGL.so.1", RTLD_LAZY | RTLD_GLOBAL)) {
        r.displayError = "no EGL library (libEGL.so.1): install libegl1 and libegl-mesa0";
        return EGL_NO_DISPLAY;
    }
    // Without a display this asks for the client extensions. EGL may answer null, which
    // hasExtension takes as an empty list.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")
        || !hasExtension(clientExtensions, "EGL_EXT_platform_base")) {
        r.displayError = "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless): install libegl-mesa0";
        return EGL_NO_DISPLAY;
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        r.displayError = "the surfaceless EGL display did not initialise (EGL error " + hex(eglGetError())
            + "): install libegl-mesa0 and libgl1-mesa-dri";
        return EGL_NO_DISPLAY;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    if (!hasExtension(extensions, "EGL_KHR_surfaceless_context")) {
        r.displayError = "the EGL display cannot make contexts current without a surface "
                         "(EGL_KHR_surfaceless_context missing)";
        return EGL_NO_DISPLAY;
    }
    // With this extension contexts are made without a configuration; otherwise one that can render
    // desktop OpenGL is chosen here and used for every context makeContext creates.
    r.noConfigContext = hasExtension(extensions, "EGL_KHR_no_config_context");
    if (!r.noConfigContext) {
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
        EGLint count = 0;
        if (!eglChooseConfig(display, attributes, &r.config, 1, &count) || count < 1) {
            r.displayError = "the EGL display has no configuration for desktop OpenGL: install libgl1-mesa-dri";
            return EGL_NO_DISPLAY;
        }
    }
    // Stored last, so a display in the registry that was opened here has passed all the checks
    // above.
    r.display = display;
    return display;
}

// Takes the registry mutex itself, so the caller must not hold it. The member count raised here is
// the one ~Context lowers. Registering a native handle a second time makes the newer Context the
// one that look-ups find.
void registerContext(Registry& r, const ContextPtr& context)
{
    gAnyContext.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> guard(r.mutex);
    r.byGeneration[context->generation()] = context;
    r.byNative[static_cast<EGLContext>(context->nativeHandle())] = context.get();
    ++r.members[context->shareGroup()];
}

// Saves and restores the thread's current EGL state around short work.
struct SavedCurrent {
    EGLDisplay display = eglGetCurrentDisplay();
    EGLSurface draw = eglGetCurrentSurface(EGL_DRAW);
    EGLSurface read = eglGetCurrentSurface(EGL_READ);
    EGLContext context = eglGetCurrentContext();

    // The fallback display is needed when nothing was current: the saved display is then
    // EGL_NO_DISPLAY, and EGL wants a real one even to unbind a context.
    void restore(EGLDisplay fallback) const
    {
        if (context != EGL_NO_CONTEXT)
            eglMakeCurrent(display, draw, read, context);
        else
            eglMakeCurrent(fallback, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
};

ContextPtr defaultMasterFactory()
{
    return makeContext(nullptr);
}

// Framebuffers and queries belong to a single context in GL, so their names mean nothing, or
// something else, in the other contexts of a group. The remaining kinds are shared by the group.
bool shareable(ObjectKind kind)
{
    return kind != ObjectKind::framebuffer && kind != ObjectKind::query;
}

} // namespace

// Opens the display on first use. why may be null and is written only on failure.
EGLDisplay layerDisplay(std::string* why)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    EGLDisplay display = openDisplayLocked(r);
    if (display == EGL_NO_DISPLAY && why)
        *why = r.displayError;
    return display;
}

// ---- Context ----------------------------------------------------------------

Context::Context(std::unique_ptr<Impl> impl) : _impl(std::move(impl))
{
    _impl->owner = this;
}

// Runs without the registry mutex held by the caller, since it locks that mutex itself. It first
// leaves the registry, so no other thread can find the context any more, then deals with queued
// deletions and last with the native context.
Context::~Context()
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        // Erasing nothing means the context was never registered and so never counted in its
        // group; the count is then left as it is.
        if (r.byGeneration.erase(_impl->generation)) {
            const auto members = r.members.find(_impl->group);
            if (members != r.members.end() && --members->second <= 0) {
                // The last of the group: its objects go with it.
                r.members.erase(members);
                r.orphans.erase(_impl->group);
            }
        }
        const auto it = r.byNative.find(_impl->context);
        // The entry may already belong to a newer Context adopted for the same native handle, and
        // that one must stay findable.
        if (it != r.byNative.end() && it->second == this)
            r.byNative.erase(it);
    }
    // Comes after the removal from byNative. Bumped earlier, another thread could look up the
    // dying context and cache it under the new epoch.
    gDeathEpoch.fetch_add(1, std::memory_order_acq_rel);
    bindDesktopGL();

    std::vector<std::pair<ObjectKind, unsigned>> pending;
    {
        std::lock_guard<std::mutex> guard(_impl->pendingMutex);
        pending.swap(_impl->pending);
    }
    const bool wasCurrent = eglGetCurrentContext() == _impl->context;
    if (!pending.empty()) {
        if (wasCurrent) {
            for (const auto& [kind, name] : pending)
                deleteGLObjectNow(kind, name);
        } else {
            const SavedCurrent saved;
            // GL names can only be deleted with their context current, so this one is borrowed
            // briefly and the thread's earlier state is put back. EGL refuses when the context is
            // current on another thread.
            if (eglMakeCurrent(_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, _impl->context)) {
                for (const auto& [kind, name] : pending)
                    deleteGLObjectNow(kind, name);
                saved.restore(_impl->display);
            } else {
                // Current on another thread: shared objects go to a living
                // context of the same group; the rest die with the context.
                for (const auto& [kind, name] : pending)
                    if (shareable(kind))
                        releaseGLObject(0, _impl->group, kind, name);
            }
        }
    }
    // EGL puts off destroying a context for as long as it is current, so it is unbound first.
    if (eglGetCurrentContext() == _impl->context)
        eglMakeCurrent(_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (_impl->owned)
        eglDestroyContext(_impl->display, _impl->context);
}

std::uint64_t Context::generation() const
{
    return _impl->generation;
}

std::uint64_t Context::shareGroup() const
{
    return _impl->group;
}

int Context::getVirtualScreen() const
{
    // Relaxed ordering is enough because no other data is published through this number.
    return _impl->virtualScreen.load(std::memory_order_relaxed);
}

void Context::setVirtualScreen(int screen)
{
    _impl->virtualScreen.store(screen, std::memory_order_relaxed);
}

void* Context::nativeHandle() const
{
    return _impl->context;
}

Context* Context::shareContext() const
{
    return _impl->share.get();
}

// Also the point where deletions queued by other threads are carried out. On failure it returns
// false, the previous context stays current and the queue is kept for the next time.
bool Context::makeCurrent()
{
    bindDesktopGL();
    if (eglGetCurrentContext() != _impl->context
        && !eglMakeCurrent(_impl->display, EGL_NO_SURFACE, EGL_NO_SURFACE, _impl->context))
        return false;
    _impl->runPendingDeletions();
    return true;
}

bool Context::isCurrent() const
{
    bindDesktopGL();
    return eglGetCurrentContext() == _impl->context;
}

// Works on whatever is current on this thread, whether or not the registry knows it. No current
// display means no current context, so there is nothing to do.
void Context::clearCurrent()
{
    bindDesktopGL();
    EGLDisplay display = eglGetCurrentDisplay();
    if (display != EGL_NO_DISPLAY)
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

// Callable from any thread: if the context is not current here, the name is only queued and is
// deleted when the context is next made current through this layer. Name 0 is GL's "no object" and
// is ignored.
void Context::deleteObject(ObjectKind kind, unsigned name)
{
    if (name == 0)
        return;
    if (isCurrent()) {
        _impl->runPendingDeletions();
        deleteGLObjectNow(kind, name);
        return;
    }
    std::lock_guard<std::mutex> guard(_impl->pendingMutex);
    _impl->pending.emplace_back(kind, name);
}

std::size_t Context::pendingDeletions() const
{
    std::lock_guard<std::mutex> guard(_impl->pendingMutex);
    return _impl->pending.size();
}

// The context must be current on the calling thread. Besides its own queue it takes over the
// orphans of its share group, so any member clears up for a member that died.
void Context::Impl::runPendingDeletions()
{
    std::vector<std::pair<ObjectKind, unsigned>> work;
    {
        // The queue is swapped out and the lock dropped before any GL call, so other threads can
        // go on queueing. This mutex and the registry's are held one after the other, never
        // together, so they need no locking order.
        std::lock_guard<std::mutex> guard(pendingMutex);
        work.swap(pending);
    }
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        const auto it = r.orphans.find(group);
        if (it != r.orphans.end()) {
            work.insert(work.end(), it->second.begin(), it->second.end());
            r.orphans.erase(it);
        }
    }
    for (const auto& [kind, name] : work)
        deleteGLObjectNow(kind, name);
}

// A context in which the name is valid must be current; nothing here checks that.
void deleteGLObjectNow(ObjectKind kind, unsigned name)
{
    const GLuint id = name;
    switch (kind) {
    case ObjectKind::texture:
        glDeleteTextures(1, &id);
        break;
    case ObjectKind::buffer:
        glDeleteBuffers(1, &id);
        break;
    case ObjectKind::framebuffer:
        glDeleteFramebuffers(1, &id);
        break;
    case ObjectKind::renderbuffer:
        glDeleteRenderbuffers(1, &id);
        break;
    case ObjectKind::program:
        glDeleteProgram(id);
        break;
    case ObjectKind::shader:
        glDeleteShader(id);
        break;
    case ObjectKind::query:
        glDeleteQueries(1, &id);
        break;
    case ObjectKind::displayList:
        // Unlike the other calls, this one takes the first name and a count, not a count and an
        // array.
        glDeleteLists(id, 1);
        break;
    }
}

// Take a texture made by generation 2 in group 1. While context 2 lives, the name goes to it:
// deleted now if it is current here, queued if not, even when context 1 is current. Once context 2
// is gone, context 1 deletes the texture if it is current here, else the name is parked in
// orphans[1]. A framebuffer of a dead context is dropped, as it died with that context.
void releaseGLObject(std::uint64_t generation, std::uint64_t group, ObjectKind kind, unsigned name)
{
    if (name == 0)
        return;
    // Declared outside the locked block: if this turns out to be the last reference, ~Context runs
    // at the end of the function, when the registry mutex is free again.
    ContextPtr target;
    // A context of the group current here deletes at once.
    Context* current = currentContext();
    const bool currentFits = current && (current->generation() == generation
                                         || (group != 0 && shareable(kind) && current->shareGroup() == group
                                             && !contextAlive(generation)));
    if (currentFits) {
        current->deleteObject(kind, name);
        return;
    }
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        if (generation != 0) {
            const auto it = r.byGeneration.find(generation);
            if (it != r.byGeneration.end())
                target = it->second.lock();
        }
        // A group without living members is not given an orphan list, because its objects are
        // already gone and nobody would ever empty the list.
        if (!target && group != 0 && shareable(kind) && r.members.count(group)) {
            // The owner is gone but the object lives on in its share group:
            // the member of the group that is next current here deletes it
            // (a context that is never made current, such as a toolkit's
            // share context, would keep it for good).
            r.orphans[group].emplace_back(kind, name);
            return;
        }
    }
    if (target)
        target->deleteObject(kind, name);
}

// ---- Making and finding contexts -------------------------------------------

bool contextsAvailable(std::string* why)
{
    return layerDisplay(why) != EGL_NO_DISPLAY;
}

// Throws a KWException with the reason when there is no display or EGL refuses the context. The
// new context is not left current; the caller's EGL state is as before on return.
ContextPtr makeContext(const Context* shareWith)
{
    std::string why;
    EGLDisplay display = layerDisplay(&why);
    if (display == EGL_NO_DISPLAY)
        throw KWException(KWString(why.c_str()), KWString(__FILE__), __LINE__);
    bindDesktopGL();

    Registry& r = registry();
    EGLConfig config = r.noConfigContext ? EGL_NO_CONFIG_KHR : r.config;
    EGLContext shareNative = shareWith ? shareWith->impl()->context : EGL_NO_CONTEXT;
    const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                 EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT,
                                 EGL_NONE};
    EGLContext native = eglCreateContext(display, config, shareNative, attributes);
    if (native == EGL_NO_CONTEXT) {
        const std::string message = "no OpenGL 4.5 compatibility-profile context (EGL error " + hex(eglGetError())
            + "): install libgl1-mesa-dri (Mesa llvmpipe) or a driver that offers one";
        throw KWException(KWString(message.c_str()), KWString(__FILE__), __LINE__);
    }

    auto impl = std::make_unique<Context::Impl>();
    impl->display = display;
    impl->context = native;
    impl->generation = gNextGeneration.fetch_add(1, std::memory_order_relaxed);
    // The first context, made alone, gets generation 1 and group 1. A second sharing with it gets
    // generation 2 but group 1 again, and a third made alone gets generation 3 and group 3. The
    // share member holds a reference, so the partner lives at least as long as this context.
    if (shareWith) {
        impl->share = findContextByGeneration(shareWith->generation());
        impl->group = shareWith->impl()->group;
    } else {
        impl->group = impl->generation;
    }
    ContextPtr context = ContextFactory::make(std::move(impl));
    registerContext(r, context);

    // Read the limits once, from the first context made.
    if (!limitsCaptured()) {
        // Limits can only be queried with a context current. If it cannot be made current they
        // stay uncaptured, and the next makeContext tries again.
        const SavedCurrent saved;
        if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, native)) {
            captureLimitsFromCurrentContext();
            saved.restore(display);
        }
    }
    return context;
}

// Sharing with the master puts these contexts in one group, so a texture made in one of them is
// valid in the others. The local reference keeps the master alive meanwhile, even if another
// thread replaces it.
ContextPtr makeSharedContext()
{
    createMasterContext();
    const ContextPtr master = masterContextPtr();
    return makeContext(master.get());
}

// Wraps a native context made elsewhere. sharesWith is taken on the caller's word: EGL is not
// asked, and a wrong answer would send deletions to contexts where the names mean other objects.
// Null starts a new group.
ContextPtr adoptNativeContext(void* eglDisplay, void* eglContext, bool takeOwnership, const Context* sharesWith)
{
    Registry& r = registry();
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        // With no display open yet, the adopted context's display becomes the layer's own, and
        // contexts made later use it too. After that, contexts of another display are refused,
        // since EGL cannot share objects across displays.
        if (!r.displayTried || r.display == EGL_NO_DISPLAY) {
            r.displayTried = true;
            r.display = static_cast<EGLDisplay>(eglDisplay);
            r.noConfigContext = hasExtension(eglQueryString(r.display, EGL_EXTENSIONS), "EGL_KHR_no_config_context");
        } else if (r.display != eglDisplay) {
            KW_THROW(KWIllegalArgumentException, "adoptNativeContext: the context belongs to another EGL display");
        }
    }
    auto impl = std::make_unique<Context::Impl>();
    impl->display = static_cast<EGLDisplay>(eglDisplay);
    impl->context = static_cast<EGLContext>(eglContext);
    // Decides whether ~Context destroys the native context or only stops tracking it.
    impl->owned = takeOwnership;
    impl->generation = gNextGeneration.fetch_add(1, std::memory_order_relaxed);
    if (sharesWith) {
        impl->share = findContextByGeneration(sharesWith->generation());
        impl->group = sharesWith->impl()->group;
    } else {
        impl->group = impl->generation;
    }
    ContextPtr context = ContextFactory::make(std::move(impl));
    registerContext(r, context);
    return context;
}

namespace {
thread_local float tDrawingBackingScale = 1.0f;
}

float drawingBackingScale() { return tDrawingBackingScale; }
// Zero, negative values and NaN all fail the comparison and become 1; 2 stays 2.
void setDrawingBackingScale(float scale) { tDrawingBackingScale = scale > 0.0f ? scale : 1.0f; }

// Null when no context is current, or when the current one was made outside this layer and never
// adopted.
Context* currentContext()
{
    if (!gAnyContext.load(std::memory_order_acquire))
        return nullptr;
    bindDesktopGL();
    const EGLContext native = eglGetCurrentContext();
    if (native == EGL_NO_CONTEXT)
        return nullptr;
    struct Cache {
        EGLContext native = EGL_NO_CONTEXT;
        Context* context = nullptr;
        std::uint64_t epoch = 0;
    };
    thread_local Cache cache;
    // Read before the look-up: if a context dies in between, the entry is stored under the old
    // epoch and is not used next time.
    const std::uint64_t epoch = gDeathEpoch.load(std::memory_order_acquire);
    // The native handle alone would not do, because EGL may reuse the value for a new context
    // after the old one died. A failed look-up is never reused either, so a native context adopted
    // later is found.
    if (cache.native == native && cache.epoch == epoch && cache.context)
        return cache.context;
    Context* found = findContext(native);
    cache = {native, found, epoch};
    return found;
}

// The pointer carries no reference; a caller that keeps it must make sure the context stays alive,
// for instance through findContextByGeneration.
Context* findContext(void* nativeHandle)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.byNative.find(static_cast<EGLContext>(nativeHandle));
    return it == r.byNative.end() ? nullptr : it->second;
}

ContextPtr findContextByGeneration(std::uint64_t generation)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    const auto it = r.byGeneration.find(generation);
    return it == r.byGeneration.end() ? nullptr : it->second.lock();
}

// A snapshot only: the context may die on another thread right after the answer.
bool contextAlive(std::uint64_t generation)
{
    return findContextByGeneration(generation) != nullptr;
}

std::uint64_t currentGeneration()
{
    const Context* context = currentContext();
    return context ? context->generation() : 0;
}

// ---- Master context ----------------------------------------------------------

Context* masterContext()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.master.get();
}

ContextPtr masterContextPtr()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    return r.master;
}

// Returns the existing master, or makes one with the installed factory or, failing that, the
// default one.
Context* createMasterContext()
{
    // One maker at a time, so two threads never make two masters.
    static std::mutex makerMutex;
    std::lock_guard<std::mutex> makerGuard(makerMutex);
    Registry& r = registry();
    // The factory is copied and then called without the registry mutex, because making a context
    // locks that mutex and std::mutex cannot be locked twice by one thread. makerMutex stays held,
    // so a factory must not call createMasterContext.
    MasterContextFactory factory;
    {
        std::lock_guard<std::mutex> guard(r.mutex);
        if (r.master)
            return r.master.get();
        factory = r.masterFactory;
    }
    // The master lives for the process: a context a test asked to be built
    // in its own storage is the next one after it.
    void* const storage = std::exchange(tNextContextStorage, nullptr);
    ContextPtr master = factory ? factory() : defaultMasterFactory();
    tNextContextStorage = storage;
    if (!master)
        KW_THROW(KWException, "the master context factory made no context");
    std::lock_guard<std::mutex> guard(r.mutex);
    r.master = std::move(master);
    return r.master.get();
}

void setMasterContext(ContextPtr context)
{
    // ~Context locks the registry mutex, so letting the old master die inside the block below
    // would deadlock.
    ContextPtr previous;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> guard(r.mutex);
        previous = std::exchange(r.master, std::move(context));
    }
    // previous dies here, outside the lock, when nobody else holds it.
}

// Takes effect when a master is next made; one that already exists stays.
void setMasterContextFactory(MasterContextFactory factory)
{
    Registry& r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    r.masterFactory = std::move(factory);
}

// ---- Per-thread contexts -------------------------------------------------------

namespace {

// As a thread_local, this drops the thread's reference when the thread ends.
struct PerThreadContext {
    ContextPtr context;
    ~PerThreadContext() { context.reset(); }
};

PerThreadContext& perThread()
{
    thread_local PerThreadContext holder;
    return holder;
}

} // namespace

// Makes the thread's context on first use, and the master with it if need be, but does not make it
// current. The pointer holds until releasePerThreadContext or the end of the thread.
Context* getPerThreadContext()
{
    PerThreadContext& holder = perThread();
    if (!holder.context)
        holder.context = makeSharedContext();
    return holder.context.get();
}

// Unlike getPerThreadContext this never makes a context; null means the thread has none.
Context* findPerThreadContext()
{
    return perThread().context.get();
}

void releasePerThreadContext()
{
    perThread().context.reset();
}

// ---- Sentries ----------------------------------------------------------------

CurrentContextSentry::CurrentContextSentry(Context* context) : _context(context)
{
    if (!context)
        KW_THROW(KWNotFoundException, "CurrentContextSentry: no context");
    bindDesktopGL();
    const SavedCurrent saved;
    // Already current, so there is nothing to restore. This returns before _changed is set, and
    // nested sentries on one context do not switch at all.
    if (saved.context == context->impl()->context) {
        context->impl()->runPendingDeletions();
        return;
    }
    // Native handles are kept because the previous context may be one this layer does not know. If
    // it does, _previous also holds a reference, so the context cannot die before it is restored.
    _previousNative[0] = saved.display;
    _previousNative[1] = saved.draw;
    _previousNative[2] = saved.read;
    _previousNative[3] = saved.context;
    if (Context* previous = findContext(saved.context))
        _previous = findContextByGeneration(previous->generation());
    if (!context->makeCurrent())
        KW_THROW(KWException, "CurrentContextSentry: the context could not be made current");
    _changed = true;
}

CurrentContextSentry::~CurrentContextSentry()
{
    if (!_changed)
        return;
    SavedCurrent saved;
    saved.display = static_cast<EGLDisplay>(_previousNative[0]);
    saved.draw = static_cast<EGLSurface>(_previousNative[1]);
    saved.read = static_cast<EGLSurface>(_previousNative[2]);
    saved.context = static_cast<EGLContext>(_previousNative[3]);
    // The sentry's own display serves as the fallback for unbinding when nothing was current
    // before.
    saved.restore(_context->impl()->display);
    // Deletions may have been queued for the previous context while it was set aside. isCurrent is
    // asked first because restore does not report whether the switch worked.
    if (_previous && _previous->isCurrent())
        _previous->impl()->runPendingDeletions();
}

// The thread's context is made here if it has none yet, so the first sentry on a thread can throw
// for want of a display or driver.
PerThreadContextSentry::PerThreadContextSentry() : CurrentContextSentry(getPerThreadContext()) {}

} // namespace Rasterine
