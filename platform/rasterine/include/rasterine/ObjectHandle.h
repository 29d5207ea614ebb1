#pragma once

// Shared handles on GL object names, and the small program and shader
// helpers the shading library builds on.
//
// Typical use, with a context current:
//
//     Rasterine::GL gl;
//     Rasterine::ObjectHandle vs = Rasterine::createShaderObject(gl, 0x8B31); // GL_VERTEX_SHADER
//     Rasterine::ObjectHandle fs = Rasterine::createShaderObject(gl, 0x8B30); // GL_FRAGMENT_SHADER
//     std::string log;
//     if (!Rasterine::compileShader(gl, vs, {vertexText}, &log)) ...
//     if (!Rasterine::compileShader(gl, fs, {fragmentText}, &log)) ...
//     Rasterine::ObjectHandle program = Rasterine::createProgramObject(gl);
//     if (!Rasterine::linkProgram(gl, program, {vs, fs}, &log)) ...
//     gl.useProgram(program.name());
//
// Shader and program objects live in the share group of the context that
// made them, so a shader compiled in one context can be attached to programs
// of every context made by this layer.

#include <rasterine/Context.h>
#include <rasterine/RasterineExport.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace Rasterine {

class GL;

/// A shared reference to one GL object name. Copies share the name; the last
/// one deletes it on the context that made it: at once when that context is
/// current on the releasing thread, otherwise queued until the context is
/// next current. When that context is gone a shared object (texture,
/// program, shader, buffer, renderbuffer) is deleted on a living context of
/// its share group; the others went with their context.
class RS_EXPORT ObjectHandle {
public:
    /// No object: name() is 0.
    ObjectHandle() = default;
    /// Takes ownership of name, an object of kind made in the current context.
    ObjectHandle(ObjectKind kind, unsigned name);

    /// The GL name; 0 when empty.
    unsigned name() const;
    ObjectKind kind() const;
    /// The generation of the context that made the object; 0 when empty.
    std::uint64_t contextGeneration() const;
    bool empty() const { return name() == 0; }
    explicit operator bool() const { return !empty(); }

    /// Drops this reference.
    void reset() { _impl.reset(); }
    /// How many handles share the name.
    long useCount() const { return _impl.use_count(); }

    friend bool operator==(const ObjectHandle& a, const ObjectHandle& b) { return a._impl == b._impl; }

private:
    struct Impl;
    std::shared_ptr<const Impl> _impl;
};

/// A new, empty program object of the call object's context.
RS_EXPORT ObjectHandle createProgramObject(GL& gl);
/// A new shader object of type (0x8B31 vertex, 0x8B30 fragment).
RS_EXPORT ObjectHandle createShaderObject(GL& gl, unsigned type);

/// Sets the shader's text (the pieces joined in order), compiles it and
/// returns whether it compiled. log, when given, receives the compiler's log
/// (empty when the driver wrote none).
RS_EXPORT bool compileShader(GL& gl, const ObjectHandle& shader, const std::vector<std::string>& pieces,
                             std::string* log = nullptr);

/// Attaches the shaders (each once) and links; returns whether the link
/// succeeded. log, when given, receives the linker's log.
RS_EXPORT bool linkProgram(GL& gl, const ObjectHandle& program, std::initializer_list<const ObjectHandle*> shaders,
                           std::string* log = nullptr);
RS_EXPORT bool linkProgram(GL& gl, const ObjectHandle& program, const std::vector<ObjectHandle>& shaders,
                           std::string* log = nullptr);

} // namespace Rasterine
