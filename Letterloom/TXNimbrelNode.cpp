// The flattened text layer's glyph node: the atlas of its distinct glyph
// images and the GPU draw from it, and the processor's tile path that
// gives the same picture.

#include <Letterloom/TXNimbrelNode.h>
#include <Letterloom/detail/TXPageTarget.h>

#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBTile.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/RSTexture.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kGLFramebuffer = Rasterine::GLenums::kFramebuffer;
constexpr unsigned kGLColorAttachment0 = Rasterine::GLenums::kColorAttachment0;
constexpr unsigned kGLColorBufferBit = Rasterine::GLenums::kColorBufferBit;
constexpr unsigned kGLScissorTest = Rasterine::GLenums::kScissorTest;
constexpr unsigned kGLBlend = Rasterine::GLenums::kBlend;
constexpr unsigned kGLTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kGLTextureRectangle = Rasterine::GLenums::kTextureRectangle;
constexpr unsigned kGLQuads = Rasterine::GLenums::kQuads;
constexpr unsigned kGLProjection = Rasterine::GLenums::kProjection;
constexpr unsigned kGLModelView = Rasterine::GLenums::kModelview;
constexpr unsigned kGLTexture = Rasterine::GLenums::kTexture;
constexpr unsigned kGLTexture0 = Rasterine::GLenums::kTexture0;
constexpr unsigned kGLMaxTextureSize = Rasterine::GLenums::kMaxTextureSize;
constexpr unsigned kGLOne = Rasterine::GLenums::kOne;
constexpr unsigned kGLOneMinusSrcAlpha = Rasterine::GLenums::kOneMinusSrcAlpha;
constexpr unsigned kGLRGBA32F = Rasterine::GLenums::kRGBA32F;

/// Input pixel at (x, y) sampled bilinearly between pixel centres.
NBVec4f bilinear(const NBTile& tile, int input, double x, double y)
{
    // Pixel centres lie at half coordinates. x = 2.5 gives fx = 2 and reads pixel 2 alone, while x
    // = 3.0 gives 2.5 and mixes pixels 2 and 3 equally.
    const double fx = x - 0.5, fy = y - 0.5;
    // Floor, not truncation: -0.25 must give pixel -1 with weight 0.75, where a plain cast would
    // give pixel 0 and a negative weight.
    const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
    const float ax = static_cast<float>(fx - x0), ay = static_cast<float>(fy - y0);
    const NBVec4f a = tile.InputPixel(input, x0, y0), b = tile.InputPixel(input, x0 + 1, y0);
    const NBVec4f c = tile.InputPixel(input, x0, y0 + 1), d = tile.InputPixel(input, x0 + 1, y0 + 1);
    auto mix = [](const NBVec4f& p, const NBVec4f& q, float t) {
        return NBVec4f{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t, p.w + (q.w - p.w) * t};
    };
    return mix(mix(a, b, ax), mix(c, d, ax), ay);
}

} // namespace

// --- Packing ---------------------------------------------------------------------------------------

std::vector<TXGlyphAtlas::Place> TXGlyphAtlas::pack(const std::vector<KWRect<int>>& sizes, int limit,
                                                     std::vector<KWRect<int>>* sheetSizes)
{
    // Fills rows from left to right in input order, and starts a new sheet when a row would pass
    // the limit in height. With limit 10, sizes 6x4, 5x3 and 4x7 land at (0, 0), at (0, 4) in a
    // second row, and at (0, 0) of a second sheet; the first sheet closes as 6x7. The result has
    // one place per input at the same index, which the caller relies on.
    std::vector<Place> places;
    std::vector<KWRect<int>> sheets;
    int x = 0, rowY = 0;
    KWRect<int> box(0, 0, -1, -1);
    // A sheet without area still gets a texture of one pixel.
    auto closeSheet = [&] {
        sheets.push_back(box.width > 0 && box.height > 0 ? box : KWRect<int>(0, 0, 1, 1));
        box = KWRect<int>(0, 0, -1, -1);
        x = rowY = 0;
    };
    for (const KWRect<int>& s : sizes) {
        const int w = s.width, h = s.height;
        Place p;
        if (w > limit || h > limit) {
            places.push_back(p); // drawn from its own texture
            continue;
        }
        if (w > 0 && x + w > limit) {
            x = 0;
            // The new row starts below the tallest image placed so far, since box covers
            // everything on the open sheet.
            rowY = box.height > 0 ? box.y + box.height : 0;
        }
        if (h > 0 && rowY + h > limit)
            closeSheet();
        // The open sheet is not in the list yet, so the number of closed sheets is its index.
        p.sheet = static_cast<int>(sheets.size());
        p.rect = KWRect<int>(x, rowY, w, h);
        // Images of negative size, which stand for a missing texture, get a place but must not
        // alter the box.
        if (w >= 0 && h >= 0) {
            if (box.width < 0 || box.height < 0) {
                box = p.rect;
            } else {
                const int x1 = std::max(box.x + box.width, p.rect.x + w);
                const int y1 = std::max(box.y + box.height, p.rect.y + h);
                box.x = std::min(box.x, p.rect.x);
                box.y = std::min(box.y, p.rect.y);
                box.width = x1 - box.x;
                box.height = y1 - box.y;
            }
        }
        // A width of -1 must not move the pen back over the previous image.
        if (w > 0)
            x += w;
        places.push_back(p);
    }
    // The last sheet is still open here. Closing it unconditionally also means that an empty input
    // yields one sheet.
    closeSheet();
    if (sheetSizes)
        *sheetSizes = sheets;
    return places;
}

// --- The node ------------------------------------------------------------------------------------------

TXNimbrelNode::TXNimbrelNode(const KWColorSpaceHandle& space) : NBNode(0, 0), dod(NBRectNull()), colorSpace(space) {}

TXNimbrelNode::~TXNimbrelNode()
{
    atlas.reset();
    glyphs.clear();
}

int TXNimbrelNode::SetParameter(int, float, float, float, float)
{
    return 0;
}

void TXNimbrelNode::SetDOD(NBRect rect)
{
    dod = rect;
    ClearBits();
}

NBRect TXNimbrelNode::GetDOD(NBRenderer*, int, NBRect)
{
    return dod;
}

NBRect TXNimbrelNode::GetROI(NBRenderer*, int, NBRect)
{
    // A glyph's placement can bring any part of its image into the requested area, so no bound is
    // put on the input.
    return NBRectInfinite();
}

KWMatrix44Tmpl<double> TXNimbrelNode::placementOf(const TXNimbrelGlyph& glyph)
{
    // Points are column vectors, so matrixC acts first and matrixA last. Both render paths take
    // their placement from here, which keeps their pictures aligned.
    return glyph.matrixA * glyph.matrixB * glyph.matrixC;
}

int TXNimbrelNode::RenderTile(NBTile* tile)
{
    // Works backwards from output to image: for each glyph in list order, every tile pixel is
    // taken through the inverse placement and the image is sampled there. The order matters,
    // because a later glyph is composited on what the earlier ones left.
    if (!tile)
        return -1;
    for (int y = tile->rect.y0; y < tile->rect.y1; ++y) {
        NBVec4f* row = tile->OutputRow(y);
        std::fill(row, row + (tile->rect.x1 - tile->rect.x0), NBVec4f{});
    }
    for (const auto& glyph : glyphs) {
        if (!glyph)
            continue;
        const int input = static_cast<int>(glyph->inputIndex);
        if (input >= tile->numInputs || !tile->input[input])
            continue;
        // The same placement as on the GPU: matrixA × matrixB × matrixC,
        // its plane part (rows and columns x, y and w).
        const KWMatrix44Tmpl<double> m = placementOf(*glyph);
        // The images are flat, so their z is 0 and the z column has no effect; the output's z row
        // is not needed either. What remains is a 3x3 plane projection that can be inverted.
        const int idx[3] = {0, 1, 3};
        double h[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                h[r][c] = m(idx[r], idx[c]);
        const double det = h[0][0] * (h[1][1] * h[2][2] - h[1][2] * h[2][1]) -
                           h[0][1] * (h[1][0] * h[2][2] - h[1][2] * h[2][0]) +
                           h[0][2] * (h[1][0] * h[2][1] - h[1][1] * h[2][0]);
        double inv[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
        if (det != 0.0 && std::isfinite(det)) {
            // Adjugate divided by determinant. A pure translation by (10, 5) has determinant 1 and
            // gives inv[0][2] = -10 and inv[1][2] = -5.
            inv[0][0] = (h[1][1] * h[2][2] - h[1][2] * h[2][1]) / det;
            inv[0][1] = (h[0][2] * h[2][1] - h[0][1] * h[2][2]) / det;
            inv[0][2] = (h[0][1] * h[1][2] - h[0][2] * h[1][1]) / det;
            inv[1][0] = (h[1][2] * h[2][0] - h[1][0] * h[2][2]) / det;
            inv[1][1] = (h[0][0] * h[2][2] - h[0][2] * h[2][0]) / det;
            inv[1][2] = (h[0][2] * h[1][0] - h[0][0] * h[1][2]) / det;
            inv[2][0] = (h[1][0] * h[2][1] - h[1][1] * h[2][0]) / det;
            inv[2][1] = (h[0][1] * h[2][0] - h[0][0] * h[2][1]) / det;
            inv[2][2] = (h[0][0] * h[1][1] - h[0][1] * h[1][0]) / det;
        }
        // Attribute 2 adds its colour to the tile and the others composite over it;
        // renderWithSingleTexture makes the same test to choose its blend function.
        const bool add = glyph->attribute == 2;
        for (int y = tile->rect.y0; y < tile->rect.y1; ++y) {
            NBVec4f* row = tile->OutputRow(y) - tile->rect.x0;
            // Pixels are mapped by their centres, which matches the half-pixel shift in bilinear:
            // under an identity placement each pixel reads exactly its own image pixel.
            const double py = y + 0.5;
            for (int x = tile->rect.x0; x < tile->rect.x1; ++x) {
                const double px = x + 0.5;
                const double w = inv[2][0] * px + inv[2][1] * py + inv[2][2];
                // Skips points where the projection's divisor vanishes. The test is written as a
                // negation so that a NaN, which fails both comparisons, is skipped too.
                if (!(w > 1e-12 || w < -1e-12))
                    continue;
                // The division makes perspective work: a numerator of 6 with w = 2 lands at u = 3.
                const double u = (inv[0][0] * px + inv[0][1] * py + inv[0][2]) / w;
                const double v = (inv[1][0] * px + inv[1][1] * py + inv[1][2]) / w;
                // Only the image's own quadrilateral draws, as on the GPU.
                const NBRect& held = tile->inputDOD[input];
                if (u < held.x0 || u >= held.x1 || v < held.y0 || v >= held.y1)
                    continue;
                const NBVec4f s = bilinear(*tile, input, u, v);
                NBVec4f& o = row[x];
                if (add) {
                    o = NBVec4f{o.x + s.x, o.y + s.y, o.z + s.z, o.w + s.w};
                } else {
                    // Colours are premultiplied, so the source is added whole and only the
                    // backdrop is scaled. Half-covered white (0.5, 0.5, 0.5, 0.5) over opaque red
                    // gives (1, 0.5, 0.5, 1).
                    const float k = 1.0f - s.w;
                    o = NBVec4f{s.x + o.x * k, s.y + o.y * k, s.z + o.z * k, s.w + o.w * k};
                }
            }
        }
    }
    return 0;
}

int TXNimbrelNode::RenderPage(NBPage* page)
{
    // Draws the node into the page's target. The three matrix stacks are pushed first and popped
    // at the end, because the atlas and draw passes load their own matrices in between.
    if (!page || !page->target)
        return -1;
    Rasterine::GL gl;
    const tx::detail::SavedDrawingState saved(gl);
    gl.disable(kGLScissorTest);
    gl.disable(kGLBlend);
    gl.disable(kGLTextureRectangle);
    gl.matrixMode(kGLProjection);
    gl.pushMatrix();
    gl.matrixMode(kGLTexture);
    gl.pushMatrix();
    // The texture matrix must be the identity, as the texture coordinates passed later are already
    // final.
    gl.loadIdentity();
    gl.matrixMode(kGLModelView);
    gl.pushMatrix();
    // The atlas is built at the first draw, when a page with its input textures is at hand, and
    // reused by later draws while it exists.
    if (!atlas)
        init(page);
    render(page);
    // A pop acts on the stack of the current mode, so the mode has to be selected before each one.
    gl.matrixMode(kGLModelView);
    gl.popMatrix();
    gl.matrixMode(kGLTexture);
    gl.popMatrix();
    gl.matrixMode(kGLProjection);
    gl.popMatrix();
    gl.matrixMode(kGLModelView);
    gl.bindTexture(kGLTexture2D, 0);
    return 0;
}

void TXNimbrelNode::init(NBPage* page) { atlas = preRenderGlyphs(page); }

std::unique_ptr<TXGlyphAtlas> TXNimbrelNode::preRenderGlyphs(NBPage* page)
{
    // Builds the atlas in three steps: collect the distinct images, pack their sizes, then copy
    // each image into its sheet. The vectors distinct, textures, sizes and places run in parallel
    // by index, so an image without a texture is still entered in all of them.
    auto built = std::make_unique<TXGlyphAtlas>();
    Rasterine::GL gl;
    // A positive textureLimit takes precedence over the driver's maximum.
    int limit = textureLimit;
    if (limit <= 0) {
        gl.getIntegerv(kGLMaxTextureSize, &limit);
        limit = std::max(limit, 1);
    }
    // The distinct images, first come first placed.
    std::vector<const TXNimbrelGlyph*> distinct;
    std::vector<NBGLTexture*> textures;
    std::vector<KWRect<int>> sizes;
    std::set<KWHash128> seen;
    for (const auto& glyph : glyphs) {
        // The key is inserted last in the test, so a glyph outside the atlas does not claim a key
        // that a later atlas glyph needs. The first glyph with a key decides which input supplies
        // the image.
        if (!glyph || !glyph->inAtlas || !seen.insert(glyph->key).second)
            continue;
        const std::size_t input = glyph->inputIndex;
        NBGLTexture* texture = input < page->inputs.size() ? page->inputs[input].get() : nullptr;
        // Each image keeps a transparent pixel on every side (shared with
        // its neighbours), so that filtering at its edges reads
        // transparency, as the processor's tiles do, and never a neighbour.
        KWRect<int> size(0, 0, -1, -1);
        if (texture && !NBRectIsNull(texture->rect))
            size = KWRect<int>(0, 0, texture->rect.x1 - texture->rect.x0 + 1, texture->rect.y1 - texture->rect.y0 + 1);
        distinct.push_back(glyph.get());
        textures.push_back(texture);
        sizes.push_back(size);
    }
    std::vector<KWRect<int>> sheetSizes;
    std::vector<TXGlyphAtlas::Place> places = TXGlyphAtlas::pack(sizes, limit, &sheetSizes);
    for (TXGlyphAtlas::Place& p : places)
        if (p.rect.width > 0 && p.rect.height > 0) {
            // The reserved size has one extra pixel, and moving the image by one leaves it on the
            // low side. A 10 pixel wide image placed at 0 reserves 0 to 10 and occupies 1 to 10;
            // its neighbour reserves from 11 and draws from 12, so column 11 stays clear between
            // them.
            p.rect = KWRect<int>(p.rect.x + 1, p.rect.y + 1, p.rect.width - 1, p.rect.height - 1);
        }
    const unsigned format = page->target->internalFormat ? page->target->internalFormat : kGLRGBA32F;
    for (const KWRect<int>& s : sheetSizes) {
        TXGlyphAtlas::Sheet sheet;
        // The extra pixel gives the last image in a row its transparent border on the high side,
        // where no neighbour provides one.
        sheet.width = s.x + s.width + 1;
        sheet.height = s.y + s.height + 1;
        sheet.texture = RSTexture::make(Rasterine::TextureHandle::create(
            gl, Rasterine::TextureDescription(kGLTexture2D, sheet.width, sheet.height, static_cast<int>(format))));
        built->sheets.push_back(sheet);
    }
    Rasterine::Framebuffer framebuffer(gl);
    for (std::size_t k = 0; k < built->sheets.size(); ++k) {
        const TXGlyphAtlas::Sheet& sheet = built->sheets[k];
        framebuffer.attachTexture(gl, kGLColorAttachment0, sheet.texture->getHandle());
        gl.bindFramebuffer(kGLFramebuffer, framebuffer.name());
        gl.viewport(0, 0, sheet.width, sheet.height);
        // The borders between images are never drawn, so their transparency comes from this clear.
        gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.clear(kGLColorBufferBit);
        gl.matrixMode(kGLProjection);
        gl.loadIdentity();
        // One unit is one texel of the sheet, so the quads below copy images at their original
        // size.
        gl.ortho(0.0, sheet.width, 0.0, sheet.height, -1.0, 1.0);
        gl.matrixMode(kGLModelView);
        gl.loadIdentity();
        // Blending is off and the colour white, so texels reach the sheet unchanged.
        gl.disable(kGLBlend);
        gl.activeTexture(kGLTexture0);
        gl.enable(kGLTexture2D);
        gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
        for (std::size_t i = 0; i < distinct.size(); ++i) {
            const TXGlyphAtlas::Place& p = places[i];
            if (p.sheet != static_cast<int>(k) || !textures[i] || p.rect.width <= 0 || p.rect.height <= 0)
                continue;
            const float x = static_cast<float>(p.rect.x), y = static_cast<float>(p.rect.y);
            const float w = static_cast<float>(p.rect.width), h = static_cast<float>(p.rect.height);
            gl.bindTexture(kGLTexture2D, textures[i]->name);
            gl.begin(kGLQuads);
            gl.texCoord2f(0.0f, 0.0f);
            gl.vertex2f(x, y);
            gl.texCoord2f(1.0f, 0.0f);
            gl.vertex2f(x + w, y);
            gl.texCoord2f(1.0f, 1.0f);
            gl.vertex2f(x + w, y + h);
            gl.texCoord2f(0.0f, 1.0f);
            gl.vertex2f(x, y + h);
            gl.end();
            gl.bindTexture(kGLTexture2D, 0);
            gl.flush();
        }
    }
    gl.disable(kGLTexture2D);
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        if (!textures[i])
            continue; // no texture: no region, not drawn
        const NBRect& r = textures[i]->rect;
        built->rects[distinct[i]->key] = places[i];
        KWMatrix44Tmpl<double> offset;
        // The quads start at (0, 0), while the image's rectangle may start elsewhere. For a
        // rectangle beginning at (-3, -2), this matrix moves the quad's first corner there before
        // the glyph's placement applies.
        offset(0, 3) = r.x0;
        offset(1, 3) = r.y0;
        built->offsets[distinct[i]->key] = offset;
    }
    return built;
}

void TXNimbrelNode::render(NBPage* page) { renderWithSingleTexture(page); }

void TXNimbrelNode::renderWithSingleTexture(NBPage* page)
{
    // Draws the enabled atlas glyphs in list order as textured quads, taking each image from its
    // sheet or, when it was too large to pack, from its own input texture. Glyphs are not sorted
    // by texture, since compositing over depends on their order.
    drawnQuads = 0;
    Rasterine::GL gl;
    const NBGLTexture& target = *page->target;
    Rasterine::Framebuffer framebuffer(gl);
    tx::detail::beginDrawingIntoPage(gl, framebuffer, *page);
    gl.matrixMode(kGLProjection);
    gl.loadIdentity();
    // The projection covers the target's rectangle, so vertices are given in the same pixel
    // coordinates that RenderTile uses.
    gl.ortho(target.rect.x0, target.rect.x1, target.rect.y0, target.rect.y1, -1.0, 1.0);
    gl.matrixMode(kGLModelView);
    gl.activeTexture(kGLTexture0);
    gl.enable(kGLTexture2D);
    gl.enable(kGLBlend);
    gl.color4f(1.0f, 1.0f, 1.0f, 1.0f);
    gl.loadIdentity();
    bool open = false, boundAdd = false;
    unsigned boundName = 0;
    for (const auto& glyph : glyphs) {
        if (!glyph || !glyph->enabled || !glyph->inAtlas)
            continue;
        const auto place = atlas->rects.find(glyph->key);
        // Images without a texture were given no entry when the atlas was built, so their glyphs
        // are passed over here.
        if (place == atlas->rects.end())
            continue;
        const TXGlyphAtlas::Place& p = place->second;
        float s0 = 0.0f, t0 = 0.0f, s1 = 1.0f, t1 = 1.0f;
        double w = 0.0, h = 0.0;
        unsigned name = 0;
        if (p.sheet >= 0) {
            const TXGlyphAtlas::Sheet& sheet = atlas->sheets[static_cast<std::size_t>(p.sheet)];
            if (p.rect.width <= 0 || p.rect.height <= 0)
                continue;
            name = sheet.texture->getID();
            // Texture coordinates run from 0 to 1 over the sheet: an image at x = 1 with width 10
            // on a sheet 12 wide spans 1/12 to 11/12, which leaves its border outside the quad.
            s0 = static_cast<float>(p.rect.x) / static_cast<float>(sheet.width);
            t0 = static_cast<float>(p.rect.y) / static_cast<float>(sheet.height);
            s1 = static_cast<float>(p.rect.x + p.rect.width) / static_cast<float>(sheet.width);
            t1 = static_cast<float>(p.rect.y + p.rect.height) / static_cast<float>(sheet.height);
            w = p.rect.width;
            h = p.rect.height;
        } else {
            // Wider or taller than a texture may be: its own page.
            const std::size_t input = glyph->inputIndex;
            const NBGLTexture* own = input < page->inputs.size() ? page->inputs[input].get() : nullptr;
            if (!own)
                continue;
            name = own->name;
            w = own->rect.x1 - own->rect.x0;
            h = own->rect.y1 - own->rect.y0;
        }
        // Quadrilaterals of one texture and one blend go in one batch, their
        // corners placed here (z dropped), so the draw changes state only
        // where the texture or the blend changes.
        const bool add = glyph->attribute == 2;
        if (!open || name != boundName || add != boundAdd) {
            // GL accepts no blend or binding change between begin and end, so the open batch is
            // ended first. Two glyphs from one sheet share a batch; a third that differs only in
            // blend starts a new one without binding the texture again.
            if (open)
                gl.end();
            if (!open || add != boundAdd)
                gl.blendFunc(kGLOne, add ? kGLOne : kGLOneMinusSrcAlpha);
            if (!open || name != boundName)
                gl.bindTexture(kGLTexture2D, name);
            boundName = name;
            boundAdd = add;
            gl.begin(kGLQuads);
            open = true;
        }
        // The offset is present for every key found in rects, because preRenderGlyphs fills both
        // maps together.
        const KWMatrix44Tmpl<double> m = placementOf(*glyph) * atlas->offsets[glyph->key];
        const double corners[4][2] = {{0.0, 0.0}, {w, 0.0}, {w, h}, {0.0, h}};
        const float tex[4][2] = {{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}};
        for (int k = 0; k < 4; ++k) {
            const double x = corners[k][0], y = corners[k][1];
            gl.texCoord2f(tex[k][0], tex[k][1]);
            // The fourth coordinate is passed undivided, so GL performs the perspective division
            // and interpolates the texture correctly across a tilted quad. Writing z as 0 keeps
            // tilted glyphs from being clipped by the -1 to 1 depth range.
            gl.vertex4d(m(0, 0) * x + m(0, 1) * y + m(0, 3), m(1, 0) * x + m(1, 1) * y + m(1, 3), 0.0,
                        m(3, 0) * x + m(3, 1) * y + m(3, 3));
        }
        ++drawnQuads;
    }
    // No batch is open when every glyph was skipped, and an end without a begin is a GL error.
    if (open)
        gl.end();
    gl.disable(kGLBlend);
    gl.bindTexture(kGLTexture2D, 0);
    gl.disable(kGLTexture2D);
    gl.flush();
}
