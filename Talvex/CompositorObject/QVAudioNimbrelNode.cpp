/*
 * Draws an audio waveform as vertical GL lines into pages of an image graph, and gives clear tiles
 * on the CPU path. RenderPage prepares the target, GL state and viewport, then drawWaveform sends
 * the lines that segments derives from the shared peak bytes. The waveform and the domain must be
 * set before rendering: the first supplies the lines, the second places and scales them.
 */
#include <Talvex/CompositorObject/QVAudioNimbrelNode.h>
#include <Talvex/UI/ContextSpecificAdditions.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <nimbrel/core/NBGLTexture.h>
#include <nimbrel/core/NBPage.h>
#include <nimbrel/core/NBTile.h>
#include <rasterine/Framebuffer.h>
#include <rasterine/GL.h>
#include <rasterine/TextureHandle.h>

#include <algorithm>
#include <rasterine/GLConstants.h>

namespace {

constexpr unsigned kGLFramebuffer = Rasterine::GLenums::kFramebuffer;
constexpr unsigned kGLFramebufferBinding = Rasterine::GLenums::kFramebufferBinding;
constexpr unsigned kGLColorAttachment0 = Rasterine::GLenums::kColorAttachment0;
constexpr unsigned kGLCurrentProgram = Rasterine::GLenums::kCurrentProgram;
constexpr unsigned kGLViewport = Rasterine::GLenums::kViewport;
constexpr unsigned kGLAllAttribBits = 0x000FFFFF;
constexpr unsigned kGLColorBufferBit = Rasterine::GLenums::kColorBufferBit;
constexpr unsigned kGLScissorTest = Rasterine::GLenums::kScissorTest;
constexpr unsigned kGLLineSmooth = Rasterine::GLenums::kLineSmooth;
constexpr unsigned kGLBlend = Rasterine::GLenums::kBlend;
constexpr unsigned kGLDepthTest = Rasterine::GLenums::kDepthTest;
constexpr unsigned kGLTexture2D = Rasterine::GLenums::kTexture2D;
constexpr unsigned kGLTextureRectangle = Rasterine::GLenums::kTextureRectangle;
constexpr unsigned kGLLines = Rasterine::GLenums::kLines;
constexpr unsigned kGLProjection = Rasterine::GLenums::kProjection;
constexpr unsigned kGLModelView = Rasterine::GLenums::kModelview;

} // namespace

QVAudioNimbrelNode::QVAudioNimbrelNode(const KWColorSpaceHandle& colorSpace) : NBNode(0, 0)
{
    // The interface's colour for waveform channels (an sRGB colour).
    const ui::Color line = ContextSpecificAdditions::qvAudioNimbrelNodeChannelColor();
    const KWColor color(static_cast<float>(line.red), static_cast<float>(line.green), static_cast<float>(line.blue),
                        static_cast<float>(line.alpha), KWColorSpaceCache::sRGB());
    // Converted once, here, so a later change of the interface's colour does not reach an existing
    // node. The components are kept without alpha multiplied in; drawWaveform does that.
    color.getRGBA(colorSpace.isNull() ? KWColorSpaceCache::sRGB() : colorSpace, _color[0], _color[1], _color[2],
                  _color[3]);
}

QVAudioNimbrelNode::~QVAudioNimbrelNode() = default;

void QVAudioNimbrelNode::SetDOD(NBRect rect)
{
    // RenderPage places and scales the picture by this rectangle, so results cached for the old
    // one would no longer match.
    _dod = rect;
    ClearBits();
}

NBRect QVAudioNimbrelNode::GetDOD(NBRenderer*, int, NBRect) { return _dod; }

NBRect QVAudioNimbrelNode::GetROI(NBRenderer*, int, NBRect) { return NBRectNull(); }

int QVAudioNimbrelNode::SetParameter(int, float, float, float, float) { return 0; }

int QVAudioNimbrelNode::RenderTile(NBTile* tile)
{
    if (!tile || !tile->output)
        return 0;
    const int width = tile->rect.x1 - tile->rect.x0;
    for (int y = tile->rect.y0; y < tile->rect.y1; ++y) {
        // The stride counts pixels, not bytes, because it is added to an NBVec4f pointer.
        NBVec4f* row = tile->output + std::size_t(y - tile->rect.y0) * tile->outputStride;
        std::fill(row, row + width, NBVec4f{0.0f, 0.0f, 0.0f, 0.0f});
    }
    return 0;
}

std::vector<QVAudioNimbrelNode::Segment> QVAudioNimbrelNode::segments(int columns) const
{
    std::vector<Segment> out;
    const QVAudioWaveformData* data = _waveform.get();
    if (!data || data->channels == 0 || columns <= 0)
        return out;
    const std::uint32_t channels = data->channels;
    const int available = static_cast<int>(data->getColumns());
    // The shorter of the two decides: with 500 columns asked for and 400 in the waveform, the last
    // 100 stay clear.
    const int n = std::min(columns, available);
    for (std::uint32_t c = 0; c < std::min<std::uint32_t>(channels, 2); ++c) {
        // Stereo: the left channel over the upper half, the right over the
        // lower; mono over the whole height.
        const int base = (c == 0 && channels > 1) ? 128 : 0;
        for (int i = 0; i < n; ++i) {
            // A column holds a minimum and a maximum byte per channel. In stereo, column 3 of the
            // right channel starts at byte 2 × 2 × 3 + 2 × 1 = 14.
            const std::size_t at = 2 * std::size_t(channels) * i + 2 * c;
            // Dividing by the channel count fits a stereo byte into half the height: silence, 128,
            // becomes 64, which lands at 192 for the left channel and at 64 for the right.
            const int lo = data->bytes[at] / static_cast<int>(channels);
            const int hi = data->bytes[at + 1] / static_cast<int>(channels);
            const int y1 = lo + base;
            int y2 = hi + base;
            // A line of no length would draw nothing, so silence gets a height of one. Even a byte
            // of 255 then ends at 256, the top of the picture.
            if (y1 == y2)
                y2 = y1 + 1;
            out.push_back({i, y1, y2});
        }
    }
    return out;
}

// Relies on RenderPage to turn off programs, textures and depth test beforehand, and on its
// popAttrib to bring back smoothing and blending. The attribute stack does not hold matrices,
// hence the pushes and pops here.
void QVAudioNimbrelNode::drawWaveform(int columns) const
{
    Rasterine::GL gl;
    gl.matrixMode(kGLProjection);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.ortho(0.0, columns, 0.0, 256.0, -1.0, 1.0);
    gl.matrixMode(kGLModelView);
    gl.pushMatrix();
    gl.loadIdentity();
    gl.disable(kGLLineSmooth);
    gl.disable(kGLBlend);
    // The graph's pixels are premultiplied: so is the line colour (blending
    // is off, the colour is written as it is).
    gl.color4f(_color[0] * _color[3], _color[1] * _color[3], _color[2] * _color[3], _color[3]);
    gl.begin(kGLLines);
    // Through the middle of each pixel column, from the bottom edge of y1
    // to that of y2.
    for (const Segment& s : segments(columns)) {
        // Without the half, the line would run along the border between two pixel columns.
        gl.vertex2f(static_cast<float>(s.x) + 0.5f, static_cast<float>(s.y1));
        gl.vertex2f(static_cast<float>(s.x) + 0.5f, static_cast<float>(s.y2));
    }
    gl.end();
    gl.matrixMode(kGLModelView);
    gl.popMatrix();
    gl.matrixMode(kGLProjection);
    gl.popMatrix();
    gl.matrixMode(kGLModelView);
}

int QVAudioNimbrelNode::RenderPage(NBPage* page)
{
    if (!page || !page->target)
        return -1;
    const NBGLTexture& target = *page->target;
    const NBRect& rect = page->rect;
    const int width = rect.x1 - rect.x0;
    const int height = rect.y1 - rect.y0;
    if (width < 1 || height < 1)
        return 0;
    Rasterine::GL gl;
    int previousFramebuffer = 0;
    int previousProgram = 0;
    int viewport[4] = {};
    // The attribute stack covers neither the framebuffer binding nor the current program, so both
    // are read here and put back by hand.
    gl.getIntegerv(kGLFramebufferBinding, &previousFramebuffer);
    gl.getIntegerv(kGLCurrentProgram, &previousProgram);
    gl.getIntegerv(kGLViewport, viewport);
    {
        Rasterine::Framebuffer framebuffer(gl);
        const Rasterine::TextureHandle texture = Rasterine::TextureHandle::wrap(
            target.name, Rasterine::TextureDescription(target.target, target.rect.x1 - target.rect.x0,
                                                       target.rect.y1 - target.rect.y0,
                                                       static_cast<int>(target.internalFormat)));
        framebuffer.attachTexture(gl, kGLColorAttachment0, texture);
        gl.bindFramebuffer(kGLFramebuffer, framebuffer.name());
        gl.pushAttrib(kGLAllAttribBits);
        gl.useProgram(0);
        gl.disable(kGLTexture2D);
        gl.disable(kGLTextureRectangle);
        gl.disable(kGLDepthTest);
        const int x = rect.x0 + target.offsetX;
        const int y = rect.y0 + target.offsetY;
        gl.viewport(x, y, width, height);
        gl.scissor(x, y, width, height);
        // Clearing ignores the viewport but obeys the scissor box, which also keeps the lines
        // inside the page once the viewport grows to the whole domain.
        gl.enable(kGLScissorTest);
        gl.clearColor(0.0f, 0.0f, 0.0f, 0.0f);
        gl.clear(kGLColorBufferBit);
        // The picture spans the node's domain; the page shows its part.
        const int columns = _dod.x1 - _dod.x0;
        const int offsetColumns = rect.x0 - _dod.x0;
        // Shifts the origin back so that the page's first column lands on its first pixel. For a
        // domain of 0 to 1000 and a page from 200 drawn at x = 0, the viewport starts at −200 and
        // is 1000 wide, so column 200 falls on pixel 0.
        gl.viewport(x - offsetColumns, y - (rect.y0 - _dod.y0), columns, _dod.y1 - _dod.y0);
        drawWaveform(columns);
        gl.popAttrib();
        gl.bindFramebuffer(kGLFramebuffer, static_cast<unsigned>(previousFramebuffer));
    }
    gl.useProgram(static_cast<unsigned>(previousProgram));
    gl.viewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    return 0;
}
