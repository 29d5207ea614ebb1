/*
 * Gives GL object names shared ownership and provides the compile and link steps for shaders and
 * programs. A handle records the context generation and share group at creation; when its last
 * copy goes, releaseGLObject uses them to delete the name in the right context, at once or later.
 * Compile and link failures are reported through the return value and the optional log, not by
 * throwing.
 */
#include <rasterine/ObjectHandle.h>

#include <rasterine/GL.h>

#include "ContextImpl.h"

#include <epoxy/gl.h>

#include <algorithm>

namespace Rasterine {

struct ObjectHandle::Impl {
    Impl(ObjectKind kind, unsigned name, std::uint64_t generation, std::uint64_t group)
        : kind(kind), name(name), generation(generation), group(group)
    {
    }
    // The destructor releases the name, so a copied Impl would release it twice. Sharing goes
    // through the shared pointer instead.
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    ~Impl() { releaseGLObject(generation, group, kind, name); }

    const ObjectKind kind;
    const unsigned name;
    const std::uint64_t generation;
    const std::uint64_t group;
};

// Name 0 is GL's "no object" and leaves the handle empty, with nothing to release. Otherwise the
// context that owns the name must be current here, because its generation and group are captured
// now; without a context both are 0.
ObjectHandle::ObjectHandle(ObjectKind kind, unsigned name)
{
    if (name == 0)
        return;
    const Context* context = currentContext();
    _impl = std::make_shared<const Impl>(kind, name, context ? context->generation() : 0,
                                         context ? context->shareGroup() : 0);
}

unsigned ObjectHandle::name() const
{
    return _impl ? _impl->name : 0;
}

// An empty handle answers texture, so the kind means something only when name() is not 0.
ObjectKind ObjectHandle::kind() const
{
    return _impl ? _impl->kind : ObjectKind::texture;
}

std::uint64_t ObjectHandle::contextGeneration() const
{
    return _impl ? _impl->generation : 0;
}

ObjectHandle createProgramObject(GL& gl)
{
    return ObjectHandle(ObjectKind::program, gl.createProgram());
}

ObjectHandle createShaderObject(GL& gl, unsigned type)
{
    return ObjectHandle(ObjectKind::shader, gl.createShader(type));
}

namespace {

std::string shaderLog(GL& gl, unsigned shader)
{
    int length = 0;
    gl.getShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    // GL counts the terminating null in the length but not in written: for "abc" the length is 4,
    // written is 3, and the resize drops the null.
    std::string text(static_cast<std::size_t>(length), '\0');
    int written = 0;
    gl.getShaderInfoLog(shader, length, &written, text.data());
    text.resize(static_cast<std::size_t>(std::clamp(written, 0, length)));
    return text;
}

std::string programLog(GL& gl, unsigned program)
{
    int length = 0;
    gl.getProgramiv(program, GL_INFO_LOG_LENGTH, &length);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length), '\0');
    int written = 0;
    gl.getProgramInfoLog(program, length, &written, text.data());
    text.resize(static_cast<std::size_t>(std::clamp(written, 0, length)));
    return text;
}

} // namespace

// GL joins the pieces in order into one source. The pointers refer to the strings in pieces, which
// must stay unchanged until shaderSource returns.
bool compileShader(GL& gl, const ObjectHandle& shader, const std::vector<std::string>& pieces, std::string* log)
{
    std::vector<const char*> texts;
    std::vector<int> lengths;
    for (const std::string& piece : pieces) {
        texts.push_back(piece.c_str());
        lengths.push_back(static_cast<int>(piece.size()));
    }
    gl.shaderSource(shader.name(), static_cast<int>(texts.size()), texts.data(), lengths.data());
    gl.compileShader(shader.name());
    int status = 0;
    gl.getShaderiv(shader.name(), GL_COMPILE_STATUS, &status);
    // Success clears the log, so compiler warnings are not passed on.
    if (log)
        *log = status ? std::string() : shaderLog(gl, shader.name());
    return status != 0;
}

bool linkProgram(GL& gl, const ObjectHandle& program, const std::vector<ObjectHandle>& shaders, std::string* log)
{
    std::vector<unsigned> attached;
    for (const ObjectHandle& shader : shaders) {
        // Attaching the same shader twice is a GL error. Names 5, 0, 5, 7 therefore attach only 5
        // and 7.
        if (shader.empty() || std::find(attached.begin(), attached.end(), shader.name()) != attached.end())
            continue;
        gl.attachShader(program.name(), shader.name());
        attached.push_back(shader.name());
    }
    gl.linkProgram(program.name());
    int status = 0;
    gl.getProgramiv(program.name(), GL_LINK_STATUS, &status);
    if (log)
        *log = status ? std::string() : programLog(gl, program.name());
    return status != 0;
}

// Null pointers are dropped, so a caller can pass an optional stage directly.
bool linkProgram(GL& gl, const ObjectHandle& program, std::initializer_list<const ObjectHandle*> shaders,
                 std::string* log)
{
    std::vector<ObjectHandle> list;
    for (const ObjectHandle* shader : shaders)
        if (shader)
            list.push_back(*shader);
    return linkProgram(gl, program, list, log);
}

} // namespace Rasterine
