#pragma once

// The GLSL program texts of the text renderer's generated shader nodes,
// embedded at build time from the bodies in Programs/. Internal to the
// text framework.

/// The whole GLSL program text stored under a node's name, or null.
const char* txNodeProgramGLSL(const char* name);
