#pragma once

#include <Talvex/TalvexExport.h>

/// The OpenGL error check after graphics calls: with a context current on
/// the calling thread, reads the context's next error and, when there is
/// one, writes "OpenGL Error: <text>, File: <file>, Line: <line>" and a
/// newline to standard error. Without a current context it reports nothing.
/// Returns the error read (0 for none or without a context).
QV_EXPORT unsigned QVErrorCheckGLFunc(const char* file, int line);
