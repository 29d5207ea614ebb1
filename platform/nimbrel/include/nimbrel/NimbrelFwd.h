/*
 * Lets headers name these types in pointers and references without including their definitions,
 * which member access still needs.
 */
#pragma once

// Forward declarations of the image-processing graph library.
class NBObject;
template <class T> class NBRef;
class NBNode;
class NBRenderer;
class NBCPURenderer;
class NBGLRenderer;
class NBHandler;
class NBPage;
class NBFragment;
class NBBitmap;
class NBTransform;
class NBLogger;
struct NBTile;
struct NBRect;
struct NBVec4f;
struct NBGLTexture;
struct NBGLPath;
struct NBRendererOutput;
