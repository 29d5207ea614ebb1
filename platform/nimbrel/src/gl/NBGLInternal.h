#pragma once

// What the GL sides of the nodes (src/gl/*GL.cpp) use of the GL renderer:
// page textures, drawing a program over a rectangle, uploads and the
// helpers every stock program shares. Private to the library.

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBHandler.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBRef.h>
#include <nimbrel/core/NBVec.h>
#include <nimbrel/region/NBRect.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>
#include <rasterine/GLConstants.h>

class NBNode;

namespace nbgl {

/// GL enums the GL sides pass (kept here so node sources need no GL header).
inline constexpr unsigned kTexture2D = Rasterine::GLenums::kTexture2D;

/// A texture of `rect` in `format` in the renderer's context (pooled, every
/// texel transparent, nearest sampling, transparent beyond its edges).
/// Null when the rectangle is null or too large.
NBRef<NBGLTexture> NewTexture(NBPage* page, NBRect rect, NBFormat format);

/// The draw of one program over `rect` of `target`: the inputs go to
/// texture units 0, 1, ... (a null input reads as transparent everywhere),
/// the renderer sets every unit's coordinate set to the input's own pixel
/// positions in normalised coordinates, and then calls `setup` with the
/// handler (the program is in use: parameters and sampling are set there).
/// Returns 0, or -1 when the program does not compile or the draw fails.
int Draw(NBPage* page, const char* program, NBGLTexture* target, NBRect rect,
         const std::vector<NBGLTexture*>& inputs, const std::function<void(NBHandler&)>& setup,
         const std::function<void(NBHandler&)>& after = {});

/// Puts in use the program of `vertex` and `program` (GLSL, compiled once
/// per context) with `target` attached to the renderer's framebuffer and the
/// viewport over the whole target; the caller then draws and sets every
/// uniform itself. Returns the program's GL name, or 0 when it does not
/// compile (the reason goes to the render's log).
unsigned UseProgram(NBPage* page, const char* vertex, const char* program, NBGLTexture* target);
/// The render's transparent 1 x 1 texture (made on first use: making it
/// clears it through the framebuffer, so ask before attaching a target).
NBGLTexture* EmptyTexture(NBPage* page);
/// Attaches (on) or detaches a depth and stencil buffer at least as large as
/// `target` to the renderer's framebuffer with `target` attached; false when
/// the framebuffer cannot have one.
bool AttachStencil(NBPage* page, NBGLTexture* target, bool on);

/// Writes float pixels over `rect` (cut to the texture) into the texture;
/// pixel (x, y) is pixels[(y - rect.y0) * stride + (x - rect.x0)].
void Upload(NBGLTexture* target, NBRect rect, const NBVec4f* pixels, int stride);
/// Uploads 8-bit pixels (rows `stride` pixels apart) covering `rect` into
/// the texture where they overlap it: RGBA bytes, or ARGB with `argb`. The
/// GL turns them into the texture's format (c / 255) as it stores them.
void Upload8(NBGLTexture* target, NBRect rect, const unsigned char* pixels, int stride, bool argb);
/// Reads the texture's pixels over `rect` (transparent outside it).
void Download(NBGLTexture* source, NBRect rect, NBVec4f* pixels, int stride);

/// A stock program text in the program-text form, built once from the body
/// (declarations and `main`) with the shared prelude and helpers:
///   vec4 nb_texel(sampler2D t, vec4 slot, vec2 i)   input pixel i (integer position)
///   vec4 nb_nearest(sampler2D t, vec4 slot, vec2 p) the pixel under position p
///   vec4 nb_bilinear(sampler2D t, vec4 slot, vec2 p) the four pixels around p mixed
///   vec4 nb_sample(sampler2D t, vec4 slot, vec2 p, float linear)
/// where a sampling slot is (offset x, offset y, 1 / width, 1 / height) of
/// the bound texture, set by BindSampled.
std::string StockProgram(std::string_view body, std::string_view more = {});

/// Sampling set-up of input `unit` read at its own pixel positions through
/// coordinate set `unit` (nearest).
void BindAligned(NBHandler& h, int unit);
/// Sampling set-up of input `unit` read at computed positions: nearest
/// sampling and the sampling slot uploaded as parameter `slot`.
void BindSampled(NBHandler& h, int unit, int slot);
/// Coordinate set `set` carries the output pixel position (identity).
void BindPosition(NBHandler& h, int set);
/// Uploads a parameter from a vector.
inline void SetLocal(NBHandler& h, int index, const NBVec4f& v) { h.SetProgramLocal(index, v.x, v.y, v.z, v.w); }

/// The page renderer of the transform nodes.
int XFormPage(NBNode& node, NBPage* page);

/// The textures of the page's inputs as a list (null where missing).
std::vector<NBGLTexture*> PageInputs(const NBPage* page);

/// Parameter `index` of a node (zero when it has none).
NBVec4f Param(const NBNode& node, int index);

/// GLSL of the blend operators: `vec4 nb_blend(float op, vec4 bg, vec4 fg,
/// float opacity, float gamma)` and `float nb_luma(vec4 p)`, the same
/// formulas as NBBlendPixel.
const char* BlendFunctions();

/// `source` filtered by a Gaussian of sigmas (sx, sy) over `rect` (two
/// passes, float textures); null when the rectangle is null. Pixels outside
/// the source's page count as transparent.
NBRef<NBGLTexture> GaussianBlur(NBPage* page, NBGLTexture* source, NBRect rect, float sx, float sy);
/// Box minimum or maximum of `source` over (2 rx + 1) x (2 ry + 1) pixels.
NBRef<NBGLTexture> BoxMinMax(NBPage* page, NBGLTexture* source, NBRect rect, int rx, int ry, bool max);
/// Copies `source` over `rect` into `target` with `a + (b - a) * f` of two
/// sources when `other` is given.
int Mix(NBPage* page, NBGLTexture* target, NBRect rect, NBGLTexture* a, NBGLTexture* b, float f);

} // namespace nbgl
