/*
 * Builds both halves of the GL call layer from one list, RASTERINE_GL_ENTRIES: one expansion gives
 * Dispatch a function pointer per entry, the other gives GL a method of the same name. A call such
 * as gl.clear(mask) reads the object's table pointer, follows the clear pointer in that table and
 * hands back whatever it returns. The override is chosen per thread but the table pointer is held
 * per object, so an override must be alive when the GL object is made. Neither expansion uses the
 * list's GL function column, so the declarations made from it need no GL header.
 */
#pragma once

// GL calls through a table of entry points.
//
// `Rasterine::GL` is a call object made on the stack, on the calling thread's
// current context. Its members are the GL entry points the engine uses, named
// without the "gl" prefix (gl.uniform1i(...) calls glUniform1i); they take
// plain C types (GLenum, GLuint and GLbitfield as unsigned, GLint and GLsizei
// as int, GLboolean as unsigned char). The calls go through a `GL::Dispatch`
// table: the real one, or one a test installs with `GL::DispatchOverride`
// to record or count calls.
//
// Enum values are GL's own numbers; <rasterine/GLConstants.h> names the ones
// the engine passes.

#include <rasterine/Context.h>
#include <rasterine/GL_Base.h>
#include <rasterine/RasterineExport.h>

// X(result, member, GL function, (parameters), (arguments))
#define RASTERINE_GL_ENTRIES(X)                                                                                   \
    X(unsigned, getError, glGetError, (), ())                                                                     \
    X(void, getIntegerv, glGetIntegerv, (unsigned p, int* v), (p, v))                                             \
    X(void, getFloatv, glGetFloatv, (unsigned p, float* v), (p, v))                                               \
    X(void, getDoublev, glGetDoublev, (unsigned p, double* v), (p, v))                                            \
    X(const unsigned char*, getString, glGetString, (unsigned p), (p))                                            \
    X(const unsigned char*, getStringi, glGetStringi, (unsigned p, unsigned i), (p, i))                           \
    X(void, flush, glFlush, (), ())                                                                               \
    X(void, finish, glFinish, (), ())                                                                             \
    X(void, enable, glEnable, (unsigned c), (c))                                                                  \
    X(void, disable, glDisable, (unsigned c), (c))                                                                \
    X(unsigned char, isEnabled, glIsEnabled, (unsigned c), (c))                                                   \
    X(unsigned char, isTexture, glIsTexture, (unsigned name), (name))                                             \
    X(unsigned char, isProgram, glIsProgram, (unsigned name), (name))                                             \
    X(unsigned char, isShader, glIsShader, (unsigned name), (name))                                               \
    X(unsigned char, isFramebuffer, glIsFramebuffer, (unsigned name), (name))                                     \
    X(unsigned char, isRenderbuffer, glIsRenderbuffer, (unsigned name), (name))                                   \
    X(void, viewport, glViewport, (int x, int y, int w, int h), (x, y, w, h))                                     \
    X(void, scissor, glScissor, (int x, int y, int w, int h), (x, y, w, h))                                       \
    X(void, clearColor, glClearColor, (float r, float g, float b, float a), (r, g, b, a))                         \
    X(void, clearDepth, glClearDepth, (double d), (d))                                                            \
    X(void, clear, glClear, (unsigned mask), (mask))                                                              \
    X(void, blendFunc, glBlendFunc, (unsigned s, unsigned d), (s, d))                                             \
    X(void, blendEquation, glBlendEquation, (unsigned mode), (mode))                                              \
    X(void, blendEquationSeparate, glBlendEquationSeparate, (unsigned rgb, unsigned alpha), (rgb, alpha))         \
    X(void, logicOp, glLogicOp, (unsigned op), (op))                                                              \
    X(void, depthFunc, glDepthFunc, (unsigned f), (f))                                                            \
    X(void, depthMask, glDepthMask, (unsigned char f), (f))                                                       \
    X(void, colorMask, glColorMask, (unsigned char r, unsigned char g, unsigned char b, unsigned char a),         \
      (r, g, b, a))                                                                                               \
    X(unsigned, createProgram, glCreateProgram, (), ())                                                           \
    X(unsigned, createShader, glCreateShader, (unsigned type), (type))                                            \
    X(void, shaderSource, glShaderSource, (unsigned s, int n, const char* const* text, const int* lengths),      \
      (s, n, text, lengths))                                                                                      \
    X(void, compileShader, glCompileShader, (unsigned s), (s))                                                    \
    X(void, getShaderiv, glGetShaderiv, (unsigned s, unsigned p, int* v), (s, p, v))                              \
    X(void, getShaderInfoLog, glGetShaderInfoLog, (unsigned s, int size, int* length, char* log),                 \
      (s, size, length, log))                                                                                     \
    X(void, attachShader, glAttachShader, (unsigned p, unsigned s), (p, s))                                       \
    X(void, detachShader, glDetachShader, (unsigned p, unsigned s), (p, s))                                       \
    X(void, linkProgram, glLinkProgram, (unsigned p), (p))                                                        \
    X(void, getProgramiv, glGetProgramiv, (unsigned p, unsigned q, int* v), (p, q, v))                            \
    X(void, getProgramInfoLog, glGetProgramInfoLog, (unsigned p, int size, int* length, char* log),              \
      (p, size, length, log))                                                                                     \
    X(void, useProgram, glUseProgram, (unsigned p), (p))                                                          \
    X(int, getUniformLocation, glGetUniformLocation, (unsigned p, const char* name), (p, name))                    \
    X(int, getAttribLocation, glGetAttribLocation, (unsigned p, const char* name), (p, name))                      \
    X(void, bindAttribLocation, glBindAttribLocation, (unsigned p, unsigned i, const char* name), (p, i, name))    \
    X(void, uniform1i, glUniform1i, (int l, int a), (l, a))                                                       \
    X(void, uniform2i, glUniform2i, (int l, int a, int b), (l, a, b))                                             \
    X(void, uniform3i, glUniform3i, (int l, int a, int b, int c), (l, a, b, c))                                   \
    X(void, uniform4i, glUniform4i, (int l, int a, int b, int c, int d), (l, a, b, c, d))                         \
    X(void, uniform1f, glUniform1f, (int l, float a), (l, a))                                                     \
    X(void, uniform2f, glUniform2f, (int l, float a, float b), (l, a, b))                                         \
    X(void, uniform3f, glUniform3f, (int l, float a, float b, float c), (l, a, b, c))                             \
    X(void, uniform4f, glUniform4f, (int l, float a, float b, float c, float d), (l, a, b, c, d))                 \
    X(void, getUniformfv, glGetUniformfv, (unsigned p, int l, float* v), (p, l, v))                              \
    X(void, getUniformiv, glGetUniformiv, (unsigned p, int l, int* v), (p, l, v))                                \
    X(void, uniformMatrix3fv, glUniformMatrix3fv, (int l, int n, unsigned char transpose, const float* v),        \
      (l, n, transpose, v))                                                                                       \
    X(void, uniformMatrix4fv, glUniformMatrix4fv, (int l, int n, unsigned char transpose, const float* v),        \
      (l, n, transpose, v))                                                                                       \
    X(void, genTextures, glGenTextures, (int n, unsigned* names), (n, names))                                     \
    X(void, deleteTextures, glDeleteTextures, (int n, const unsigned* names), (n, names))                         \
    X(void, activeTexture, glActiveTexture, (unsigned unit), (unit))                                              \
    X(void, bindTexture, glBindTexture, (unsigned target, unsigned name), (target, name))                         \
    X(void, texParameteri, glTexParameteri, (unsigned target, unsigned p, int v), (target, p, v))                 \
    X(void, texParameterf, glTexParameterf, (unsigned target, unsigned p, float v), (target, p, v))               \
    X(void, getTexParameteriv, glGetTexParameteriv, (unsigned target, unsigned p, int* v), (target, p, v))        \
    X(void, getTexLevelParameteriv, glGetTexLevelParameteriv, (unsigned target, int level, unsigned p, int* v),   \
      (target, level, p, v))                                                                                      \
    X(void, texImage2D, glTexImage2D,                                                                             \
      (unsigned target, int level, int internalFormat, int w, int h, int border, unsigned format, unsigned type,  \
       const void* pixels),                                                                                       \
      (target, level, internalFormat, w, h, border, format, type, pixels))                                        \
    X(void, texSubImage2D, glTexSubImage2D,                                                                       \
      (unsigned target, int level, int x, int y, int w, int h, unsigned format, unsigned type, const void* pixels), \
      (target, level, x, y, w, h, format, type, pixels))                                                          \
    X(void, getTexImage, glGetTexImage, (unsigned target, int level, unsigned format, unsigned type, void* pixels), \
      (target, level, format, type, pixels))                                                                      \
    X(void, pixelStorei, glPixelStorei, (unsigned p, int v), (p, v))                                              \
    X(void, readPixels, glReadPixels, (int x, int y, int w, int h, unsigned format, unsigned type, void* pixels),  \
      (x, y, w, h, format, type, pixels))                                                                         \
    X(void, bindFramebuffer, glBindFramebuffer, (unsigned target, unsigned name), (target, name))                 \
    X(void, bindRenderbuffer, glBindRenderbuffer, (unsigned target, unsigned name), (target, name))               \
    X(void, drawBuffer, glDrawBuffer, (unsigned buffer), (buffer))                                                \
    X(void, readBuffer, glReadBuffer, (unsigned buffer), (buffer))                                                \
    X(void, drawArrays, glDrawArrays, (unsigned mode, int first, int count), (mode, first, count))                \
    X(void, begin, glBegin, (unsigned mode), (mode))                                                              \
    X(void, end, glEnd, (), ())                                                                                   \
    X(void, vertex2f, glVertex2f, (float x, float y), (x, y))                                                     \
    X(void, vertex3f, glVertex3f, (float x, float y, float z), (x, y, z))                                         \
    X(void, vertex4f, glVertex4f, (float x, float y, float z, float w), (x, y, z, w))                             \
    X(void, texCoord2f, glTexCoord2f, (float s, float t), (s, t))                                                 \
    X(void, texCoord4f, glTexCoord4f, (float s, float t, float r, float q), (s, t, r, q))                         \
    X(void, multiTexCoord4f, glMultiTexCoord4f, (unsigned unit, float s, float t, float r, float q),              \
      (unit, s, t, r, q))                                                                                         \
    X(void, color4f, glColor4f, (float r, float g, float b, float a), (r, g, b, a))                               \
    X(void, color4d, glColor4d, (double r, double g, double b, double a), (r, g, b, a))                           \
    X(void, pushAttrib, glPushAttrib, (unsigned mask), (mask))                                                    \
    X(void, popAttrib, glPopAttrib, (), ())                                                                       \
    X(void, hint, glHint, (unsigned target, unsigned mode), (target, mode))                                       \
    X(void, normal3f, glNormal3f, (float x, float y, float z), (x, y, z))                                         \
    X(void, vertexAttrib4f, glVertexAttrib4f, (unsigned i, float x, float y, float z, float w), (i, x, y, z, w))  \
    X(void, matrixMode, glMatrixMode, (unsigned mode), (mode))                                                    \
    X(void, loadIdentity, glLoadIdentity, (), ())                                                                 \
    X(void, loadMatrixd, glLoadMatrixd, (const double* m), (m))                                                   \
    X(void, multMatrixd, glMultMatrixd, (const double* m), (m))                                                   \
    X(void, ortho, glOrtho, (double l, double r, double b, double t, double n, double f), (l, r, b, t, n, f))     \
    X(void, pushMatrix, glPushMatrix, (), ())                                                                     \
    X(void, popMatrix, glPopMatrix, (), ())                                                                       \
    X(void, selectBuffer, glSelectBuffer, (int size, unsigned* buffer), (size, buffer))                           \
    X(int, renderMode, glRenderMode, (unsigned mode), (mode))                                                     \
    X(void, initNames, glInitNames, (), ())                                                                       \
    X(void, pushName, glPushName, (unsigned name), (name))                                                        \
    X(void, popName, glPopName, (), ())                                                                           \
    X(void, loadName, glLoadName, (unsigned name), (name))                                                        \
    /* immediate-mode overlays: double-precision vertices, matrix steps, line width */                            \
    X(void, vertex2d, glVertex2d, (double x, double y), (x, y))                                                   \
    X(void, edgeFlag, glEdgeFlag, (unsigned char flag), (flag))                                                   \
    X(void, vertex3dv, glVertex3dv, (const double* v), (v))                                                       \
    X(void, rectd, glRectd, (double x1, double y1, double x2, double y2), (x1, y1, x2, y2))                        \
    X(void, vertex3d, glVertex3d, (double x, double y, double z), (x, y, z))                                      \
    X(void, vertex4d, glVertex4d, (double x, double y, double z, double w), (x, y, z, w))                         \
    X(void, normal3d, glNormal3d, (double x, double y, double z), (x, y, z))                                      \
    X(void, translated, glTranslated, (double x, double y, double z), (x, y, z))                                  \
    X(void, rotated, glRotated, (double angle, double x, double y, double z), (angle, x, y, z))                   \
    X(void, scaled, glScaled, (double x, double y, double z), (x, y, z))                                          \
    X(void, lineWidth, glLineWidth, (float width), (width))                                                      \
    X(void, pointSize, glPointSize, (float size), (size))                                                        \
    /* buffer objects, normal arrays, winding and display lists */                                                 \
    X(void, genBuffers, glGenBuffers, (int n, unsigned* names), (n, names))                                       \
    X(void, deleteBuffers, glDeleteBuffers, (int n, const unsigned* names), (n, names))                           \
    X(void, bindBuffer, glBindBuffer, (unsigned target, unsigned name), (target, name))                           \
    X(void, bufferData, glBufferData, (unsigned target, long size, const void* data, unsigned usage),             \
      (target, size, data, usage))                                                                                \
    X(void, bufferSubData, glBufferSubData, (unsigned target, long offset, long size, const void* data),          \
      (target, offset, size, data))                                                                               \
    X(void, normalPointer, glNormalPointer, (unsigned type, int stride, const void* p), (type, stride, p))        \
    X(void, frontFace, glFrontFace, (unsigned mode), (mode))                                                      \
    X(void, cullFace, glCullFace, (unsigned mode), (mode))                                                        \
    X(unsigned, genLists, glGenLists, (int range), (range))                                                       \
    X(void, newList, glNewList, (unsigned list, unsigned mode), (list, mode))                                     \
    X(void, endList, glEndList, (), ())                                                                           \
    X(void, callList, glCallList, (unsigned list), (list))                                                        \
    X(void, deleteLists, glDeleteLists, (unsigned list, int range), (list, range))                                \
    /* client vertex arrays, generic attributes and texture-coordinate generation */                               \
    X(void, enableClientState, glEnableClientState, (unsigned a), (a))                                            \
    X(void, disableClientState, glDisableClientState, (unsigned a), (a))                                          \
    X(void, clientActiveTexture, glClientActiveTexture, (unsigned unit), (unit))                                  \
    X(void, vertexPointer, glVertexPointer, (int size, unsigned type, int stride, const void* p),                 \
      (size, type, stride, p))                                                                                    \
    X(void, texCoordPointer, glTexCoordPointer, (int size, unsigned type, int stride, const void* p),             \
      (size, type, stride, p))                                                                                    \
    X(void, colorPointer, glColorPointer, (int size, unsigned type, int stride, const void* p),                   \
      (size, type, stride, p))                                                                                    \
    X(void, enableVertexAttribArray, glEnableVertexAttribArray, (unsigned i), (i))                                \
    X(void, disableVertexAttribArray, glDisableVertexAttribArray, (unsigned i), (i))                              \
    X(void, vertexAttribPointer, glVertexAttribPointer,                                                           \
      (unsigned i, int size, unsigned type, unsigned char normalized, int stride, const void* p),                 \
      (i, size, type, normalized, stride, p))                                                                     \
    X(void, drawElements, glDrawElements, (unsigned mode, int count, unsigned type, const void* indices),         \
      (mode, count, type, indices))                                                                               \
    X(void, texGeni, glTexGeni, (unsigned coord, unsigned p, int v), (coord, p, v))                               \
    X(void, texGendv, glTexGendv, (unsigned coord, unsigned p, const double* v), (coord, p, v))                   \
    /* occlusion queries */                                                                                        \
    X(void, genQueries, glGenQueries, (int n, unsigned* names), (n, names))                                       \
    X(void, deleteQueries, glDeleteQueries, (int n, const unsigned* names), (n, names))                           \
    X(void, beginQuery, glBeginQuery, (unsigned target, unsigned name), (target, name))                           \
    X(void, endQuery, glEndQuery, (unsigned target), (target))                                                    \
    X(void, getQueryObjectuiv, glGetQueryObjectuiv, (unsigned name, unsigned p, unsigned* v), (name, p, v))

namespace Rasterine {

/// The GL call object of the calling thread's current context.
class RS_EXPORT GL : public GL_Base {
public:
    /// The table of entry points.
    struct Dispatch {
// Turns one row into a pointer member. The row for uniform1i becomes `void(*uniform1i) (int l, int
// a);`, because the parameter list arrives with its own parentheses and so counts as a single
// macro argument despite its commas. The parentheses around *member are needed: without them the
// row would declare a member function returning a pointer. The function and arguments columns are
// accepted but unused here, since every expansion of the list receives the same five columns. The
// macro is undefined right after use, which keeps it out of the files that include this header.
#define RASTERINE_GL_POINTER(result, member, function, parameters, arguments) result(*member) parameters;
        // The struct has one pointer per row, in row order, so an initializer that fills the table
        // by position depends on that order; moving a row between two others of the same signature
        // would still compile and would swap the two calls. The pointers have no default values: a
        // plain local Dispatch holds indeterminate pointers, and Dispatch{} holds null ones, which
        // must be filled before they are called. In the list itself only block comments can stand
        // between rows, because a line comment would run on through the backslashes and swallow
        // the rows after it.
        RASTERINE_GL_ENTRIES(RASTERINE_GL_POINTER)
#undef RASTERINE_GL_POINTER
    };

    /// Installs a table for the GL objects made on the calling thread while
    /// it lives (nested overrides restore the previous one). With an override
    /// installed a GL object can be made without a current context.
    class RS_EXPORT DispatchOverride {
    public:
        // A test table is most easily made by copying GL::defaultDispatch() and replacing the
        // entries of interest, but the copied entries still reach the real GL and so need a
        // current context. For a test without a context, fill in every entry that the code under
        // test calls. Use a named table that outlives the override and the GL objects made under
        // it: the parameter would also bind to a temporary, which is gone at the end of the
        // statement, while GL objects refer to their table by pointer. The constructor is
        // explicit, so a Dispatch never turns into an override by implicit conversion.
        explicit DispatchOverride(const Dispatch& table);
        // Ends the override, so overrides have to end in the reverse of the order they began, and
        // on the thread that made them. Take A installed first and B inside it: B remembers A's
        // table and A remembers what was there before. Ending B and then A steps back through
        // both. Ending A first would leave B to put A's table back afterwards, when A is already
        // over. Local variables in nested scopes get the right order from the language; overrides
        // held through pointers need it arranged by hand.
        ~DispatchOverride();
        // A copy would remember the same previous table, and its destructor would put that table
        // back a second time, at a moment unrelated to the nesting. Declaring the copy
        // constructor, even as deleted, also means that no move constructor is generated, so an
        // override cannot be handed to another owner or kept in a container that has to relocate
        // its elements.
        DispatchOverride(const DispatchOverride&) = delete;
        // Assignment would overwrite the remembered table of an override that is already in force,
        // and the table it was meant to bring back would be lost. As with construction, no move
        // assignment is generated either.
        DispatchOverride& operator=(const DispatchOverride&) = delete;

    private:
        // The table to go back to when this override ends. It is the only thing the object stores,
        // so nested overrides form a chain through these pointers, each link leading one level
        // outward. It is a pointer and not a copy of the table, which means that an outer
        // override's table must still exist when the inner override ends. Being const, it also
        // shows that an override swaps whole tables and does not edit entries in the one it
        // displaced.
        const Dispatch* _previous;
    };

    /// On the current context; runs the deletions queued on it.
    /// @throws KWException "no current OpenGL context" when there is none
    ///         (and no dispatch override).
    GL();
    // A GL object stands for one context and one table, fixed when it is made. Copies could
    // outlive the scope in which that pairing holds, or end up on another thread where a different
    // context is current, or none. Pass the object by reference to helpers that run on the same
    // thread within the same scope, or let the helper make its own; making one has the side
    // effects described at the constructor, so it is not quite free.
    GL(const GL&) = delete;
    // Assignment would redirect a live object to another context and table between two calls, for
    // instance between begin() and end(). With it deleted, and with no move assignment generated,
    // all the calls made through one object go through the same table.
    GL& operator=(const GL&) = delete;

    /// The context the calls go to; null only under a dispatch override.
    Context* context() const { return _context; }
    // The table this object was made with, which need not be the one a new GL object would get
    // now: an override installed later does not change it. Calling through the table is the same
    // as calling the method, so gl.dispatch().clear(mask) and gl.clear(mask) reach the same
    // function. The reference is to the table itself and lasts only as long as that table does,
    // which matters when it came from a test. It dereferences the pointer without a check, like
    // the forwarding methods below.
    const Dispatch& dispatch() const { return *_dispatch; }

    /// The real entry points.
    static const Dispatch& defaultDispatch();

    /// Whether the current context offers a GL extension.
    bool hasExtension(const char* name) const;

// Turns one row into an inline method that forwards to the pointer of the same name. The row for
// uniform1i becomes `void uniform1i (int l, int a) const { return _dispatch->uniform1i (l, a); }`;
// returning a void expression from a void function is legal, so one form serves rows with and
// without a result. The names in the arguments column must match those in the parameters column,
// in the order the GL function expects: two swapped names of the same type would compile and pass
// the values the wrong way round. Nothing is checked or recorded here, so GL errors stay pending
// until someone calls getError().
#define RASTERINE_GL_MEMBER(result, member, function, parameters, arguments)                                    \
    result member parameters const { return _dispatch->member arguments; }
    // The methods are const because the C++ object does not change; the GL state behind it does.
    // They are thin calls with no scope handling, so the caller has to balance begin/end,
    // pushMatrix/popMatrix, pushAttrib/popAttrib, newList/endList and beginQuery/endQuery on every
    // path, including early returns and exceptions. Names from genTextures, genBuffers, genQueries
    // and genLists likewise stay allocated until the matching delete call. Pointer arguments go
    // through untouched: with a buffer bound to kArrayBuffer, the last argument of vertexPointer
    // is a byte offset into that buffer and not an address.
    RASTERINE_GL_ENTRIES(RASTERINE_GL_MEMBER)
#undef RASTERINE_GL_MEMBER

private:
    // The forwarding methods never read this pointer. GL itself sends each call to whatever
    // context is current on the thread at that moment, so making another context current while
    // this object lives would send its calls there while context() still names the old one. Keep
    // such a switch outside the object's scope and make a new GL object after it. Code that uses
    // context() and also runs under a dispatch override has to handle null.
    Context* _context;
    // Must not be null, since every forwarding method dereferences it without a test. No method
    // reassigns it, so the choice made at construction holds for the object's life. If g1 is made,
    // an override is then installed and g2 is made, g1.clear(mask) still goes through the earlier
    // table while g2.clear(mask) goes through the override's. The object does not own the table;
    // the table has to outlive it.
    const Dispatch* _dispatch;
};

} // namespace Rasterine
