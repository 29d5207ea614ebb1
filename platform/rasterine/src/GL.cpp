/*
 * Chooses the table of GL entry points that a GL object calls through and ties that object to the
 * calling thread's current context. The default table forwards to libepoxy; a DispatchOverride
 * substitutes another one for GL objects constructed on the same thread during its lifetime.
 */
#include <rasterine/GL.h>

#include "ContextImpl.h"

#include <kernwell/KWException.h>

#include <epoxy/gl.h>

#include <cstring>

namespace Rasterine {

namespace {

// The real entry points: each calls the libepoxy function of the same name,
// which resolves it for the current context on first use.
const GL::Dispatch kDefaultDispatch = {
#define RASTERINE_GL_DEFAULT(result, member, function, parameters, arguments)                                   \
    [] parameters -> result { return static_cast<result>(function arguments); },
    RASTERINE_GL_ENTRIES(RASTERINE_GL_DEFAULT)
#undef RASTERINE_GL_DEFAULT
};

thread_local const GL::Dispatch* tOverride = nullptr;

} // namespace

GL::DispatchOverride::DispatchOverride(const Dispatch& table) : _previous(tOverride)
{
    // Only the address is kept, so the table must outlive the override and the GL objects built
    // under it. Nested overrides must end in reverse order.
    tOverride = &table;
}

GL::DispatchOverride::~DispatchOverride()
{
    tOverride = _previous;
}

GL::GL() : _context(currentContext()), _dispatch(tOverride ? tOverride : &kDefaultDispatch)
{
    // The context is current here, which queued deletions require. An override also permits
    // construction without a context.
    if (_context)
        _context->impl()->runPendingDeletions();
    else if (!tOverride)
        KW_THROW(KWException, "no current OpenGL context");
}

const GL::Dispatch& GL::defaultDispatch()
{
    return kDefaultDispatch;
}

bool GL::hasExtension(const char* name) const
{
    int count = 0;
    getIntegerv(GL_NUM_EXTENSIONS, &count);
    for (int i = 0; i < count; ++i) {
        const auto* extension = reinterpret_cast<const char*>(getStringi(GL_EXTENSIONS, static_cast<unsigned>(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

} // namespace Rasterine
