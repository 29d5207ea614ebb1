/*
 * Turns shader text into a linked GL program lazily, once per context. makeProgramHandle() just
 * stores the text; the first id(), use() or uniformLocation() in a context finds that context's
 * slot through entry(), then compiles and links through build(). Later calls there reuse the
 * program, or throw again if it failed. The slots and the log sit in one Impl, behind its mutex.
 */
#include <rasterine/ProgramHandle.h>

#include <rasterine/GL.h>

#include "ContextImpl.h"

#include <kernwell/KWException.h>

#include <epoxy/gl.h>

#include <cstdio>
#include <map>
#include <mutex>

namespace Rasterine {

struct ProgramHandle::Impl {
    struct PerContext {
        ObjectHandle program;
        // Set on a compile or link failure and not cleared, so later calls in that context throw
        // at once instead of compiling again.
        bool failed = false;
        // Holds -1 as well, GL's answer for a name that is no active uniform, so misses are also
        // asked for once.
        std::map<std::string, int> locations;
    };

    std::string vertexSource;
    std::string fragmentSource;
    mutable std::mutex mutex;
    std::map<std::uint64_t, PerContext> contexts; // by context generation
    // One log for all contexts: a later failure replaces the text of an earlier one.
    std::string lastLog;

    // The entry of the call object's context, made on first use; entries of
    // dead contexts are dropped then. Called with mutex held.
    PerContext& entry(GL& gl)
    {
        const std::uint64_t generation = gl.context() ? gl.context()->generation() : 0;
        auto it = contexts.find(generation);
        if (it != contexts.end())
            return it->second;
        // Dead slots are swept just before a new one is added. Slot 0 stands for a GL object
        // without a context, so there is nothing whose death could be tested. Map nodes don't
        // move, so references to the other entries stay good.
        std::erase_if(contexts, [](const auto& item) { return item.first != 0 && !contextAlive(item.first); });
        return contexts[generation];
    }

    unsigned build(GL& gl, PerContext& slot)
    {
        if (slot.failed)
            KW_THROW(KWException, "link failed");
        if (!slot.program.empty())
            return slot.program.name();

        std::string log;
        std::vector<ObjectHandle> shaders;
        const std::pair<unsigned, const std::string*> stages[] = {{GL_VERTEX_SHADER, &vertexSource},
                                                                  {GL_FRAGMENT_SHADER, &fragmentSource}};
        for (const auto& [type, text] : stages) {
            // An empty stage is left out and the program links from the other one;
            // makeProgramHandle() made sure that one of them has text.
            if (text->empty())
                continue;
            ObjectHandle shader = createShaderObject(gl, type);
            if (!compileShader(gl, shader, {*text}, &log)) {
                slot.failed = true;
                lastLog = log;
                std::fprintf(stderr, "Rasterine: shader compile failed\n%s\n", log.c_str());
                KW_THROW(KWException, "compile failed");
            }
            shaders.push_back(std::move(shader));
        }
        ObjectHandle program = createProgramObject(gl);
        if (!linkProgram(gl, program, shaders, &log)) {
            slot.failed = true;
            lastLog = log;
            std::fprintf(stderr, "Rasterine: program link failed\n%s\n", log.c_str());
            KW_THROW(KWException, "link failed");
        }
        // The slot takes the program after a good link, so a non-empty handle means a linked
        // program, and locations start afresh with it.
        slot.program = std::move(program);
        slot.locations.clear();
        return slot.program.name();
    }
};

ProgramHandle makeProgramHandle(std::string vertexSource, std::string fragmentSource)
{
    if (vertexSource.empty() && fragmentSource.empty())
        KW_THROW(KWIllegalArgumentException, "makeProgramHandle: no shader text");
    ProgramHandle handle;
    handle._impl = std::make_shared<ProgramHandle::Impl>();
    handle._impl->vertexSource = std::move(vertexSource);
    handle._impl->fragmentSource = std::move(fragmentSource);
    return handle;
}

unsigned ProgramHandle::id(GL& gl) const
{
    if (!_impl)
        throw KWNullPointerException();
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->build(gl, _impl->entry(gl));
}

void ProgramHandle::use(GL& gl) const
{
    gl.useProgram(id(gl));
}

int ProgramHandle::uniformLocation(GL& gl, const char* name) const
{
    if (!_impl)
        throw KWNullPointerException();
    // build() is called directly under this lock: id() would lock the same non-recursive mutex a
    // second time.
    std::lock_guard<std::mutex> guard(_impl->mutex);
    Impl::PerContext& slot = _impl->entry(gl);
    const unsigned program = _impl->build(gl, slot);
    const auto it = slot.locations.find(name);
    if (it != slot.locations.end())
        return it->second;
    const int location = gl.getUniformLocation(program, name);
    slot.locations.emplace(name, location);
    return location;
}

std::string ProgramHandle::log() const
{
    if (!_impl)
        return {};
    std::lock_guard<std::mutex> guard(_impl->mutex);
    return _impl->lastLog;
}

const std::string& ProgramHandle::vertexSource() const
{
    static const std::string empty;
    return _impl ? _impl->vertexSource : empty;
}

const std::string& ProgramHandle::fragmentSource() const
{
    static const std::string empty;
    return _impl ? _impl->fragmentSource : empty;
}

} // namespace Rasterine
