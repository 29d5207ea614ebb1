#pragma once

// OpenGL contexts of the process.
//
// Every context belongs to one EGL display: headless (tests, the command
// line) it is Mesa's surfaceless platform, and contexts have no default
// framebuffer, so every drawing goes to a framebuffer object. Contexts are
// OpenGL 4.5 compatibility-profile contexts (fixed-function state, immediate
// mode and selection mode are available). All contexts made through this
// layer share their objects with the master context, so a texture or
// program made in one is usable in all of them.
//
// A context has a generation number, unique for the life of the process: a
// context made later at the address of a destroyed one has another
// generation, so caches keyed by context never hand a new context the
// objects of a dead one.

#include <rasterine/RasterineExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Rasterine {

class Context;
using ContextPtr = std::shared_ptr<Context>;

/// The kinds of GL objects whose names this layer deletes.
enum class ObjectKind : std::uint8_t { texture, buffer, framebuffer, renderbuffer, program, shader, query, displayList };

/// One OpenGL context. Made by makeContext and its relatives; destroyed with
/// the last ContextPtr. Destroying a context first deletes, with it current,
/// the GL objects queued for deletion on it.
class RS_EXPORT Context {
public:
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    /// Unique for the life of the process, never 0.
    std::uint64_t generation() const;
    /// Identifies the share group: the generation of its first context.
    std::uint64_t shareGroup() const;
    /// The virtual screen (graphics device) the context renders on; 0 unless set.
    int getVirtualScreen() const;
    void setVirtualScreen(int screen);
    /// The native context handle (an EGLContext).
    void* nativeHandle() const;
    /// The context whose objects this one shares; null for an unshared one.
    Context* shareContext() const;

    /// Makes the context current on the calling thread (and runs its queued
    /// deletions). False when EGL refuses, for example because the context is
    /// current on another thread.
    bool makeCurrent();
    /// Whether the context is current on the calling thread.
    bool isCurrent() const;
    /// Leaves the calling thread without a current context.
    static void clearCurrent();

    /// Deletes name on this context: at once when the context is current on
    /// the calling thread, otherwise the next time it is made current (or
    /// when it is destroyed). Any thread may call this.
    void deleteObject(ObjectKind kind, unsigned name);
    /// How many deletions are waiting for the context to be current.
    std::size_t pendingDeletions() const;

    class Impl;
    Impl* impl() const { return _impl.get(); }

private:
    friend class ContextFactory;
    explicit Context(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> _impl;
};

/// Whether contexts can be made on this machine. When not, why receives a
/// message that names what is missing (a library, the surfaceless platform,
/// the GL version).
RS_EXPORT bool contextsAvailable(std::string* why = nullptr);

/// A new context sharing objects with shareWith (or with nothing).
/// @throws KWException naming what is missing when no context can be made.
RS_EXPORT ContextPtr makeContext(const Context* shareWith = nullptr);

/// A new context sharing with the master context; the master is made first
/// (see createMasterContext) when there is none.
RS_EXPORT ContextPtr makeSharedContext();

/// Adopts a context that someone else made (the interface toolkit's share
/// context, say) on the given EGL display. The display becomes the layer's
/// display when the layer has none yet; a context of another display is
/// refused with KWIllegalArgumentException. With takeOwnership the context
/// is destroyed with its last ContextPtr. A context made sharing objects
/// with another one this layer knows is adopted into that one's share group
/// (sharesWith): objects it made then outlive it, are reused and are deleted
/// by the group's other members.
RS_EXPORT ContextPtr adoptNativeContext(void* eglDisplay, void* eglContext, bool takeOwnership,
                                        const Context* sharesWith = nullptr);

/// The calling thread's current context, or null. A context made current
/// directly through EGL is found when this layer knows it.
RS_EXPORT Context* currentContext();
/// Backing pixels per point of the view the calling thread draws into (1
/// outside drawing, and never 0 or less): the view sets it around each draw
/// so that lines drawn in points come out as thick on a dense screen.
RS_EXPORT float drawingBackingScale();
RS_EXPORT void setDrawingBackingScale(float scale);
/// The calling thread's current context when it is made, made current
/// again (or none current, when none was) at the end of its scope if
/// something else was made current meanwhile.
class SavedContext {
public:
    SavedContext() : _saved(currentContext()) {}
    SavedContext(const SavedContext&) = delete;
    SavedContext& operator=(const SavedContext&) = delete;
    ~SavedContext()
    {
        if (currentContext() == _saved)
            return;
        if (_saved)
            _saved->makeCurrent();
        else
            Context::clearCurrent();
    }

private:
    Context* _saved;
};
/// The live context with the given native handle, or null.
RS_EXPORT Context* findContext(void* nativeHandle);
/// The live context with the given generation, or null. The answer may die
/// at once unless the caller holds a reference some other way.
RS_EXPORT ContextPtr findContextByGeneration(std::uint64_t generation);
/// Whether a context of that generation is still alive.
RS_EXPORT bool contextAlive(std::uint64_t generation);

// ---- The master context -------------------------------------------------

/// The master context, the one every other context shares with; null until
/// one is made or installed.
RS_EXPORT Context* masterContext();
RS_EXPORT ContextPtr masterContextPtr();
/// Makes the master context when there is none, with the installed master
/// factory (headless: makeContext()). Returns it.
/// @throws KWException when no context can be made.
RS_EXPORT Context* createMasterContext();
/// Installs context as the master context, replacing the previous one (which
/// lives on while others hold it). Null removes the master.
RS_EXPORT void setMasterContext(ContextPtr context);
/// How createMasterContext makes the master; an empty function restores the
/// headless default. The interface layer installs one that adopts its
/// toolkit's share context.
using MasterContextFactory = std::function<ContextPtr()>;
RS_EXPORT void setMasterContextFactory(MasterContextFactory factory);

// ---- Per-thread contexts ------------------------------------------------

/// The calling thread's own context, shared with the master context (made
/// first when missing); made on first use and destroyed when the thread
/// ends. Render workers and uploads use it.
/// @throws KWException when no context can be made.
RS_EXPORT Context* getPerThreadContext();
/// The calling thread's own context when it has made one, else null (none
/// is made).
RS_EXPORT Context* findPerThreadContext();
/// Destroys the calling thread's own context now, if it has one.
RS_EXPORT void releasePerThreadContext();

/// Makes a context current for a scope and restores the thread's previous
/// current context (or none) at the end.
class RS_EXPORT CurrentContextSentry {
public:
    /// @throws KWException when context is null or cannot be made current.
    explicit CurrentContextSentry(Context* context);
    ~CurrentContextSentry();
    CurrentContextSentry(const CurrentContextSentry&) = delete;
    CurrentContextSentry& operator=(const CurrentContextSentry&) = delete;

    Context* context() const { return _context; }

private:
    Context* _context;
    ContextPtr _previous;          // keeps the previous context alive
    void* _previousNative[4] = {}; // display, draw, read surfaces, context
    bool _changed = false;
};

/// A CurrentContextSentry on the calling thread's own context.
class RS_EXPORT PerThreadContextSentry : public CurrentContextSentry {
public:
    PerThreadContextSentry();
};

// ---- Tests ------------------------------------------------------------------

/// For tests: the next context the calling thread makes (with makeContext,
/// makeSharedContext or adoptNativeContext; never the master context) is
/// built in storage instead of on the heap, and destroyed there with its
/// last ContextPtr. storage holds sizeof(Context) bytes aligned for Context
/// and outlives that context. Making it throws KWIllegalArgumentException
/// while a context still lives in storage. Building two contexts in turn in
/// the same storage forces what allocators do now and then: a new context
/// at the address of a destroyed one.
RS_EXPORT void makeNextContextIn(void* storage);

} // namespace Rasterine
