/*
 * Reads one pending OpenGL error per call and reports it with the caller's file and line; a null
 * file name prints as an empty string.
 */
#include <Talvex/RenderEngine/QVErrorCheckGLFunc.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/GLError.h>

#include <cstdio>

unsigned QVErrorCheckGLFunc(const char* file, int line)
{
    if (!Rasterine::currentContext())
        return 0;
    Rasterine::GL gl;
    const unsigned error = gl.getError();
    if (error != 0)
        std::fprintf(stderr, "OpenGL Error: %s, File: %s, Line: %d\n", Rasterine::glErrorString(error).c_str(),
                     file ? file : "", line);
    return error;
}
