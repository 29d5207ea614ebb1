#pragma once

#include <nimbrel/NimbrelExport.h>

class NBNode;
class NBRenderer;
class NBHandler;
class NBPage;

/// The GL side of a node class, kept apart from the node's own sources.
///
/// A stock node's CPU side lives in nodes/ or fx/; its GL side is written in
/// a source of its own under gl/ (src/gl/<Class>GL.cpp) that registers an
/// `NBGLPath` under the node's class name (`NBNode::GetClassName`):
///
///     static const NBGLPathRegistrar nbBlurGL("NBBlur", {
///         .program = &blurProgram, .bind = &blurBind, .renderPage = &blurPage});
///
/// The base `NBNode` answers `GetProgram`, `Bind`, `BindTexture`, `UnBind`
/// and `RenderPage` from the path registered under its class name, so the GL
/// side needs no edit of the node's header or source and the node sources
/// need no GL header. A class derived from a stock node outside this library
/// keeps its parent's class name and so its parent's GL path. Nodes that
/// bring their own programs (generated nodes) override the virtual
/// operations instead. The functions receive the node as `NBNode&` and cast
/// it to their class; stock nodes expose what their GL side reads through
/// public accessors.
struct NBGLPath {
    /// Program text for the renderer (GLSL), or null.
    const char* (*program)(const NBNode&, NBRenderer*) = nullptr;
    /// Binds parameters before the draw; 0 on success.
    int (*bind)(const NBNode&, NBHandler*) = nullptr;
    /// Sets up input unit `unit`; 0, or -1 for a unit the node does not read.
    int (*bindTexture)(const NBNode&, NBHandler*, int unit) = nullptr;
    /// Undoes `bind` after the draw.
    int (*unbind)(const NBNode&, NBHandler*) = nullptr;
    /// Draws the whole page itself (multi-pass nodes); 0 on success, -1 when
    /// the renderer should draw one quad with `program`.
    int (*renderPage)(NBNode&, NBPage*) = nullptr;
};

/// Registers the GL path of a node class (replacing an earlier one).
NB_EXPORT void NBRegisterGLPath(const char* className, const NBGLPath& path);
/// The GL path registered under a class name, or null.
NB_EXPORT const NBGLPath* NBFindGLPath(const char* className);

/// Registers a GL path when a library or program is loaded.
struct NB_EXPORT NBGLPathRegistrar {
    NBGLPathRegistrar(const char* className, const NBGLPath& path) { NBRegisterGLPath(className, path); }
};
