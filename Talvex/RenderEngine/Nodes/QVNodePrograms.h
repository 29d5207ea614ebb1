#pragma once

// The GLSL program texts of the render engine's generated shader nodes,
// embedded at build time from the bodies in Programs/. Internal to the
// render engine.

/// The whole GLSL program text stored under a node's name, or null.
const char* qvNodeProgramGLSL(const char* name);
