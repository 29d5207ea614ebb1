#include <nimbrel/gl/NBGLRenderer.h>

#include <nimbrel/core/NBAbortTest.h>
#include <nimbrel/core/NBBitmap.h>
#include <nimbrel/core/NBGraphPlan.h>
#include <nimbrel/core/NBLogger.h>
#include <nimbrel/core/NBNode.h>
#include <nimbrel/core/NBTile.h>
#include <nimbrel/core/NBProgramText.h>

#include "NBGLInternal.h"
#include "NBGLPageCache.h"

#include <kernwell/KWFramePhases.h>

#include <rasterine/Context.h>
#include <rasterine/GL.h>
#include <rasterine/ProgramHandle.h>
#include <rasterine/TexturePool.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace nbgl {

/// A page texture: its GL name lives in the Rasterine handle (pooled).
struct PageTexture : NBGLTexture {
    Rasterine::TextureHandle handle;
};

/// A texture handed to the caller: the renderer does not delete it.
struct OutputTexture : NBGLTexture {};

namespace {

constexpr int kTexCoordSets = 8;

const char* const kVertexStage = R"(
uniform vec4 nb_PageRect;
uniform mat4 nb_TexMatrix[8];
varying vec4 nb_TexCoord0;
varying vec4 nb_TexCoord1;
varying vec4 nb_TexCoord2;
varying vec4 nb_TexCoord3;
varying vec4 nb_TexCoord4;
varying vec4 nb_TexCoord5;
varying vec4 nb_TexCoord6;
varying vec4 nb_TexCoord7;
void main()
{
    vec4 p = vec4(gl_Vertex.xy, 0.0, 1.0);
    gl_Position = vec4((p.xy - nb_PageRect.xy) / (nb_PageRect.zw - nb_PageRect.xy) * 2.0 - 1.0, 0.0, 1.0);
    nb_TexCoord0 = nb_TexMatrix[0] * p;
    nb_TexCoord1 = nb_TexMatrix[1] * p;
    nb_TexCoord2 = nb_TexMatrix[2] * p;
    nb_TexCoord3 = nb_TexMatrix[3] * p;
    nb_TexCoord4 = nb_TexMatrix[4] * p;
    nb_TexCoord5 = nb_TexMatrix[5] * p;
    nb_TexCoord6 = nb_TexMatrix[6] * p;
    nb_TexCoord7 = nb_TexMatrix[7] * p;
}
)";

/// Programs by text, compiled per context on first use.
struct ProgramCache {
    std::mutex mutex;
    std::map<std::string, Rasterine::ProgramHandle, std::less<>> programs;
};

// Render-queue workers run to the end of the process and may be drawing
// while exit destroys static objects: the cache, like the program texts of
// the nodes' GL sides, is made once and never destroyed.
ProgramCache& programCache()
{
    static ProgramCache* cache = new ProgramCache;
    return *cache;
}

// 4x4 column-major matrices.
struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

    static Mat4 translate(float x, float y)
    {
        Mat4 t;
        t.m[12] = x;
        t.m[13] = y;
        return t;
    }
    static Mat4 scale(float x, float y)
    {
        Mat4 s;
        s.m[0] = x;
        s.m[5] = y;
        return s;
    }
    friend Mat4 operator*(const Mat4& a, const Mat4& b)
    {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int row = 0; row < 4; ++row) {
                float v = 0;
                for (int k = 0; k < 4; ++k)
                    v += a.m[k * 4 + row] * b.m[c * 4 + k];
                r.m[c * 4 + row] = v;
            }
        return r;
    }
};

int internalFormatOf(NBFormat f)
{
    switch (f) {
    case kNBFormatRGBAFloat:
    case kNBFormatARGBFloat:
        return GL_RGBA32F;
    case kNBFormatRGBAHalf:
    case kNBFormatGrayHalf:
        return GL_RGBA16F;
    case kNBFormatRGBA16:
        return GL_RGBA16;
    default:
        return GL_RGBA8;
    }
}

// Pages of the half formats are held as single floats: the GL converts to
// half floats by truncating (llvmpipe: 0.99999994 becomes 0.99951172), so an
// opaque layer one float step below 1 would let the layer below it show,
// where the processor rounds its half pages to nearest. Output textures keep
// the format asked for.
int pageInternalFormatOf(NBFormat f)
{
    const int internal = internalFormatOf(f);
    return internal == GL_RGBA16F ? GL_RGBA32F : internal;
}

void setSamplingDefaults(unsigned name)
{
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float border[4] = {0, 0, 0, 0};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    // A texture left bound keeps its storage after it is deleted elsewhere
    // in the share group, for as long as this context holds the binding.
    glBindTexture(GL_TEXTURE_2D, 0);
}

} // namespace

/// The GL renderer's state during one render (NBPage::impl points here).
class RenderState {
public:
    NBGLRenderer* renderer = nullptr;
    Rasterine::GL* gl = nullptr;
    unsigned fbo = 0;
    unsigned attached = 0;
    unsigned readFbo = 0;
    unsigned stencil = 0;
    int stencilWidth = 0, stencilHeight = 0;
    int maxSize = 16384;
    NBRef<NBGLTexture> empty;
    std::string error;

    void attach(NBGLTexture* t)
    {
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        if (attached != t->name) {
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->name, 0);
            attached = t->name;
        }
        glViewport(0, 0, t->rect.Width(), t->rect.Height());
    }

    void clear(NBGLTexture* t)
    {
        attach(t);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    NBRef<NBGLTexture> newTexture(NBRect rect, NBFormat format)
    {
        if (NBRectIsNull(rect) || NBRectIsUnbounded(rect) || rect.Width() > maxSize || rect.Height() > maxSize)
            return nullptr;
        NBRef<PageTexture> t = NBMakeRef<PageTexture>();
        t->handle = Rasterine::createTextureFromPool(
            *gl, Rasterine::TextureDescription(GL_TEXTURE_2D, rect.Width(), rect.Height(), pageInternalFormatOf(format)));
        t->name = t->handle.getName();
        t->target = GL_TEXTURE_2D;
        t->internalFormat = static_cast<unsigned>(pageInternalFormatOf(format));
        t->format = format;
        t->rect = rect;
        t->offsetX = -rect.x0;
        t->offsetY = -rect.y0;
        t->context = gl->context();
        t->owned = true;
        setSamplingDefaults(t->name);
        clear(t.get());
        return t;
    }

    NBRef<NBGLTexture> outputTexture(NBRect rect, NBFormat format)
    {
        if (NBRectIsNull(rect) || rect.Width() > maxSize || rect.Height() > maxSize)
            return nullptr;
        NBRef<OutputTexture> t = NBMakeRef<OutputTexture>();
        glGenTextures(1, &t->name);
        setSamplingDefaults(t->name);
        glBindTexture(GL_TEXTURE_2D, t->name);
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormatOf(format), rect.Width(), rect.Height(), 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        t->target = GL_TEXTURE_2D;
        t->internalFormat = static_cast<unsigned>(internalFormatOf(format));
        t->format = format;
        t->rect = rect;
        t->offsetX = -rect.x0;
        t->offsetY = -rect.y0;
        t->context = gl->context();
        t->owned = false;
        clear(t.get());
        return t;
    }

    NBGLTexture* emptyTexture()
    {
        if (!empty)
            empty = newTexture(NBRect{0, 0, 1, 1}, kNBFormatRGBA8);
        return empty.get();
    }

    /// Copies the texels of `r` (in both textures) from `source` into `target`.
    void copy(NBGLTexture* source, NBGLTexture* target, NBRect r)
    {
        r = NBRectIntersection(r, NBRectIntersection(source->rect, target->rect));
        if (NBRectIsNull(r))
            return;
        if (!readFbo)
            glGenFramebuffers(1, &readFbo);
        attach(target);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, readFbo);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->name, 0);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        const int sx = r.x0 - source->rect.x0, sy = r.y0 - source->rect.y0;
        const int dx = r.x0 - target->rect.x0, dy = r.y0 - target->rect.y0;
        glBlitFramebuffer(sx, sy, sx + r.Width(), sy + r.Height(), dx, dy, dx + r.Width(), dy + r.Height(),
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    }

    /// One texture holding `want` of a page made of `tiles` (which cover
    /// `pageRect`): the tile itself when one holds it all, else the parts
    /// copied into a new texture over want ∩ pageRect. Null with `*failed`
    /// false when nothing of `want` lies on the page; null with `*failed`
    /// true when the region is too large for one texture.
    NBRef<NBGLTexture> gather(const std::vector<NBRef<NBGLTexture>>& tiles, NBRect pageRect, NBRect want,
                              bool* failed)
    {
        *failed = false;
        const NBRect r = NBRectIntersection(want, pageRect);
        if (NBRectIsNull(r) || tiles.empty())
            return nullptr;
        if (tiles.size() == 1)
            return tiles.front();
        for (const auto& t : tiles)
            if (NBRectContains(t->rect, r))
                return t;
        NBRef<NBGLTexture> joined = newTexture(r, tiles.front()->format);
        if (!joined) {
            *failed = true;
            return nullptr;
        }
        for (const auto& t : tiles)
            copy(t.get(), joined.get(), r);
        return joined;
    }
};

/// The rectangles of side at most `side` that `r` is split into, row by row.
std::vector<NBRect> SplitRect(NBRect r, int side)
{
    std::vector<NBRect> parts;
    if (NBRectIsNull(r))
        return parts;
    side = std::max(side, 1);
    for (int y = r.y0; y < r.y1; y = y + std::min(side, r.y1 - y))
        for (int x = r.x0; x < r.x1; x = x + std::min(side, r.x1 - x))
            parts.push_back(NBRect{x, y, std::min(x + side, r.x1), std::min(y + side, r.y1)});
    return parts;
}

/// The handler nodes see while their program is set up.
class GLHandler : public NBHandler {
public:
    GLHandler(NBRenderer* r, unsigned program, const std::vector<NBGLTexture*>& units)
        : _renderer(r), _program(program), _units(units)
    {
    }

    NBRenderer* Renderer() const override { return _renderer; }

    void TexCoord(int set, int offsetX, int offsetY, const float* matrix) override
    {
        if (set < 0 || set >= kTexCoordSets)
            return;
        Mat4 base;
        if (_inTexture && texture())
            base = Mat4::translate(static_cast<float>(texture()->offsetX), static_cast<float>(texture()->offsetY));
        Mat4 m;
        if (matrix)
            std::memcpy(m.m, matrix, sizeof m.m);
        sets[set] = m * Mat4::translate(static_cast<float>(offsetX), static_cast<float>(offsetY)) * base;
        _set = set;
    }
    void ActiveTexture(int unit, int) override
    {
        // From here on coordinate sets are in the space of this unit's texture.
        _inTexture = true;
        _unit = unit;
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(std::max(unit, 0)));
    }
    void SetFilter(int minFilter, int magFilter) override
    {
        if (!texture())
            return;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter > 0 ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter > 0 ? GL_LINEAR : GL_NEAREST);
        // A texture bound to several units (a node reading one input twice)
        // keeps one filter of its own; each unit then gets a sampler of its
        // own so that one unit may filter and another not.
        if (std::count(_units.begin(), _units.end(), texture()) > 1)
            bindSampler(minFilter > 0, magFilter > 0);
    }
    ~GLHandler() override
    {
        for (const auto& [unit, sampler] : _samplers) {
            glBindSampler(static_cast<unsigned>(unit), 0);
            glDeleteSamplers(1, &sampler);
        }
    }
    void NormalizeTexCoord() override
    {
        const NBGLTexture* t = texture();
        if (!t || _set < 0)
            return;
        sets[_set] = Mat4::scale(1.0f / static_cast<float>(t->rect.Width()), 1.0f / static_cast<float>(t->rect.Height())) *
                     sets[_set];
    }
    void LoadTexMatrix(const float* matrix) override
    {
        if (!matrix || _unit < 0 || _unit >= kTexCoordSets)
            return;
        Mat4 m;
        std::memcpy(m.m, matrix, sizeof m.m);
        sets[_unit] = m * sets[_unit];
    }
    void SetProgramLocal(int index, float x, float y, float z, float w) override
    {
        const std::string name = "nb_ProgramLocal" + std::to_string(index);
        const int loc = glGetUniformLocation(_program, name.c_str());
        if (loc >= 0)
            glUniform4f(loc, x, y, z, w);
    }
    void SetProgramLocalv(int index, const float* v, int count) override
    {
        for (int k = 0; k < count && v; ++k)
            SetProgramLocal(index + k, v[4 * k], v[4 * k + 1], v[4 * k + 2], v[4 * k + 3]);
    }
    NBRect BoundTextureRect() const override { return texture() ? texture()->rect : NBRectNull(); }
    void BoundTextureOffset(int* x, int* y) const override
    {
        if (x)
            *x = texture() ? texture()->offsetX : 0;
        if (y)
            *y = texture() ? texture()->offsetY : 0;
    }

    void beginTexture(int unit)
    {
        _inTexture = true;
        _unit = unit;
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(unit));
    }
    void endTexture() { _inTexture = false; }

    Mat4 sets[kTexCoordSets];

private:
    /// The unit's own sampler, with the sampling defaults of every page
    /// (transparent beyond the edges) and the given filters.
    void bindSampler(bool linearMin, bool linearMag)
    {
        unsigned& sampler = _samplers[_unit];
        if (!sampler) {
            glGenSamplers(1, &sampler);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
            glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
            const float border[4] = {0, 0, 0, 0};
            glSamplerParameterfv(sampler, GL_TEXTURE_BORDER_COLOR, border);
        }
        glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, linearMin ? GL_LINEAR : GL_NEAREST);
        glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, linearMag ? GL_LINEAR : GL_NEAREST);
        glBindSampler(static_cast<unsigned>(_unit), sampler);
    }

    std::map<int, unsigned> _samplers;

    const NBGLTexture* texture() const
    {
        return _unit >= 0 && _unit < static_cast<int>(_units.size()) ? _units[static_cast<std::size_t>(_unit)] : nullptr;
    }

    NBRenderer* _renderer;
    unsigned _program;
    const std::vector<NBGLTexture*>& _units;
    int _unit = 0;
    int _set = -1;
    bool _inTexture = false;
};

namespace {

Rasterine::ProgramHandle programFor(const char* text, std::string* why, const char* vertex = nullptr)
{
    ProgramCache& c = programCache();
    std::lock_guard lock(c.mutex);
    // A program with a vertex stage of its own is kept under both texts.
    const std::string key = vertex ? std::string(vertex) + '\0' + text : std::string();
    if (auto it = c.programs.find(vertex ? std::string_view(key) : std::string_view(text)); it != c.programs.end())
        return it->second;
    std::string_view t(text);
    if (t.substr(0, 10) == "//Metal1.0" || t.substr(0, 10) == "!!ARBfp1.0") {
        *why = "only GLSL program texts run on this renderer";
        return {};
    }
    if (t.substr(0, NBProgramText::kGLSLTag.size()) == NBProgramText::kGLSLTag && !NBProgramText::Check(t)) {
        *why = "the program text's LEN or MD5 line does not match the text";
        return {};
    }
    Rasterine::ProgramHandle h = Rasterine::makeProgramHandle(vertex ? vertex : kVertexStage, std::string(t));
    c.programs.emplace(vertex ? key : std::string(t), h);
    return h;
}

} // namespace

unsigned UseProgram(NBPage* page, const char* vertex, const char* program, NBGLTexture* target)
{
    auto* s = static_cast<RenderState*>(page->impl);
    if (!s || !target || !program || !vertex)
        return 0;
    std::string why;
    Rasterine::ProgramHandle p = programFor(program, &why, vertex);
    if (p.empty()) {
        s->error = why;
        return 0;
    }
    unsigned id = 0;
    try {
        id = p.id(*s->gl);
    } catch (const std::exception& e) {
        s->error = e.what() + std::string(": ") + p.log();
        return 0;
    }
    s->attach(target);
    glUseProgram(id);
    return id;
}

NBGLTexture* EmptyTexture(NBPage* page)
{
    auto* s = static_cast<RenderState*>(page->impl);
    return s ? s->emptyTexture() : nullptr;
}

bool AttachStencil(NBPage* page, NBGLTexture* target, bool on)
{
    auto* s = static_cast<RenderState*>(page->impl);
    if (!s || !target)
        return false;
    s->attach(target);
    if (!on) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        return true;
    }
    const int w = target->rect.Width(), h = target->rect.Height();
    if (!s->stencil || s->stencilWidth < w || s->stencilHeight < h) {
        if (!s->stencil)
            glGenRenderbuffers(1, &s->stencil);
        s->stencilWidth = std::max(w, s->stencilWidth);
        s->stencilHeight = std::max(h, s->stencilHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, s->stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, s->stencilWidth, s->stencilHeight);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
    }
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s->stencil);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
        s->error = "no stencil buffer for the page";
        return false;
    }
    return true;
}

NBRef<NBGLTexture> NewTexture(NBPage* page, NBRect rect, NBFormat format)
{
    auto* s = static_cast<RenderState*>(page->impl);
    return s ? s->newTexture(rect, format) : nullptr;
}

int Draw(NBPage* page, const char* program, NBGLTexture* target, NBRect rect,
         const std::vector<NBGLTexture*>& inputs, const std::function<void(NBHandler&)>& setup,
         const std::function<void(NBHandler&)>& after)
{
    auto* s = static_cast<RenderState*>(page->impl);
    if (!s || !target || !program)
        return -1;
    rect = NBRectIntersection(rect, target->rect);
    if (NBRectIsNull(rect))
        return 0;
    std::string why;
    Rasterine::ProgramHandle p = programFor(program, &why);
    if (p.empty()) {
        s->error = why;
        return -1;
    }
    unsigned id = 0;
    try {
        id = p.id(*s->gl);
    } catch (const std::exception& e) {
        s->error = e.what() + std::string(": ") + p.log();
        return -1;
    }
    // Missing inputs first: making the empty texture clears it through the framebuffer.
    std::vector<NBGLTexture*> units(inputs.size());
    for (std::size_t i = 0; i < inputs.size(); ++i)
        units[i] = inputs[i] ? inputs[i] : s->emptyTexture();
    s->attach(target);
    glUseProgram(id);
    GLHandler h(page->renderer, id, units);
    for (std::size_t i = 0; i < units.size(); ++i) {
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(i));
        glBindTexture(GL_TEXTURE_2D, units[i]->name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const std::string name = "nb_Texture" + std::to_string(i);
        if (const int loc = glGetUniformLocation(id, name.c_str()); loc >= 0)
            glUniform1i(loc, static_cast<int>(i));
        if (static_cast<int>(i) < kTexCoordSets) {
            h.beginTexture(static_cast<int>(i));
            h.TexCoord(static_cast<int>(i), 0, 0, nullptr);
            h.NormalizeTexCoord();
            h.endTexture();
        }
    }
    if (setup)
        setup(h);
    if (const int loc = glGetUniformLocation(id, "nb_TexMatrix"); loc >= 0) {
        float all[16 * kTexCoordSets];
        for (int k = 0; k < kTexCoordSets; ++k)
            std::memcpy(all + 16 * k, h.sets[k].m, sizeof h.sets[k].m);
        glUniformMatrix4fv(loc, kTexCoordSets, GL_FALSE, all);
    }
    if (const int loc = glGetUniformLocation(id, "nb_PageRect"); loc >= 0)
        glUniform4f(loc, static_cast<float>(target->rect.x0), static_cast<float>(target->rect.y0),
                    static_cast<float>(target->rect.x1), static_cast<float>(target->rect.y1));
    // Quad corners relative to the page keep the positions exact in float.
    glBegin(GL_QUADS);
    glVertex2f(static_cast<float>(rect.x0), static_cast<float>(rect.y0));
    glVertex2f(static_cast<float>(rect.x1), static_cast<float>(rect.y0));
    glVertex2f(static_cast<float>(rect.x1), static_cast<float>(rect.y1));
    glVertex2f(static_cast<float>(rect.x0), static_cast<float>(rect.y1));
    glEnd();
    if (after)
        after(h);
    for (std::size_t i = units.size(); i-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + static_cast<unsigned>(i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0);
    glUseProgram(0);
    return 0;
}

void Upload(NBGLTexture* target, NBRect rect, const NBVec4f* pixels, int stride)
{
    const NBRect r = NBRectIntersection(rect, target->rect);
    if (NBRectIsNull(r) || !pixels)
        return;
    const NBVec4f* first = pixels + static_cast<long>(r.y0 - rect.y0) * stride + (r.x0 - rect.x0);
    glBindTexture(GL_TEXTURE_2D, target->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0 - target->rect.x0, r.y0 - target->rect.y0, r.Width(), r.Height(), GL_RGBA,
                    GL_FLOAT, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Upload8(NBGLTexture* target, NBRect rect, const unsigned char* pixels, int stride, bool argb)
{
    const NBRect r = NBRectIntersection(rect, target->rect);
    if (NBRectIsNull(r) || !pixels)
        return;
    const unsigned char* first = pixels + (static_cast<long>(r.y0 - rect.y0) * stride + (r.x0 - rect.x0)) * 4;
    glBindTexture(GL_TEXTURE_2D, target->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, stride);
    // Bytes A, R, G, B read as one native 32-bit word hold B, G, R, A from
    // its high bits down on a little-endian machine (8-8-8-8 order), from
    // its low bits up on a big-endian one (the reversed order).
    constexpr GLenum argbType =
        std::endian::native == std::endian::little ? GL_UNSIGNED_INT_8_8_8_8 : GL_UNSIGNED_INT_8_8_8_8_REV;
    glTexSubImage2D(GL_TEXTURE_2D, 0, r.x0 - target->rect.x0, r.y0 - target->rect.y0, r.Width(), r.Height(),
                    argb ? GL_BGRA : GL_RGBA, argb ? argbType : GL_UNSIGNED_BYTE, first);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
}

void Download(NBGLTexture* source, NBRect rect, NBVec4f* pixels, int stride)
{
    for (int y = rect.y0; y < rect.y1; ++y)
        std::memset(static_cast<void*>(pixels + static_cast<long>(y - rect.y0) * stride), 0,
                    sizeof(NBVec4f) * static_cast<std::size_t>(rect.Width()));
    if (!source)
        return;
    const NBRect r = NBRectIntersection(rect, source->rect);
    if (NBRectIsNull(r))
        return;
    GLint previous = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previous);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->name, 0);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, stride);
    glReadPixels(r.x0 - source->rect.x0, r.y0 - source->rect.y0, r.Width(), r.Height(), GL_RGBA, GL_FLOAT,
                 pixels + static_cast<long>(r.y0 - rect.y0) * stride + (r.x0 - rect.x0));
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &fbo);
}

std::vector<NBGLTexture*> PageInputs(const NBPage* page)
{
    std::vector<NBGLTexture*> v;
    v.reserve(page->inputs.size());
    for (const auto& t : page->inputs)
        v.push_back(t.get());
    return v;
}

NBVec4f Param(const NBNode& node, int index)
{
    float v[4] = {0, 0, 0, 0};
    const_cast<NBNode&>(node).GetParameter(index, v);
    return NBVec4f{v[0], v[1], v[2], v[3]};
}

void BindAligned(NBHandler& h, int unit)
{
    h.ActiveTexture(unit, 0);
    h.SetFilter(0, 0);
    h.TexCoord(unit, 0, 0, nullptr);
    h.NormalizeTexCoord();
}

void BindSampled(NBHandler& h, int unit, int slot)
{
    h.ActiveTexture(unit, 0);
    h.SetFilter(0, 0);
    const NBRect r = h.BoundTextureRect();
    int ox = 0, oy = 0;
    h.BoundTextureOffset(&ox, &oy);
    const float sx = r.Width() > 0 ? 1.0f / static_cast<float>(r.Width()) : 1.0f;
    const float sy = r.Height() > 0 ? 1.0f / static_cast<float>(r.Height()) : 1.0f;
    h.SetProgramLocal(slot, static_cast<float>(ox), static_cast<float>(oy), sx, sy);
}

void BindPosition(NBHandler& h, int set) { h.TexCoord(set, 0, 0, nullptr); }

namespace {

unsigned countOccurrences(std::string_view text, std::string_view what)
{
    unsigned n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

} // namespace

std::string StockProgram(std::string_view body, std::string_view more)
{
    static const char* const helpers = R"(vec4 nb_texel(sampler2D t, vec4 slot, vec2 i)
{
    return texture2D(t, (i + 0.5 + slot.xy) * slot.zw);
}
vec4 nb_nearest(sampler2D t, vec4 slot, vec2 p)
{
    return nb_texel(t, slot, floor(p));
}
vec4 nb_bilinear(sampler2D t, vec4 slot, vec2 p)
{
    vec2 a = p - 0.5;
    vec2 i = floor(a);
    vec2 f = a - i;
    vec4 p00 = nb_texel(t, slot, i);
    vec4 p10 = nb_texel(t, slot, i + vec2(1.0, 0.0));
    vec4 p01 = nb_texel(t, slot, i + vec2(0.0, 1.0));
    vec4 p11 = nb_texel(t, slot, i + vec2(1.0, 1.0));
    return p00 * ((1.0 - f.x) * (1.0 - f.y)) + p10 * (f.x * (1.0 - f.y)) + p01 * ((1.0 - f.x) * f.y) + p11 * (f.x * f.y);
}
vec4 nb_sample(sampler2D t, vec4 slot, vec2 p, float linear)
{
    return linear > 0.5 ? nb_bilinear(t, slot, p) : nb_nearest(t, slot, p);
}
)";
    std::string text(NBProgramText::GLSLPrelude());
    text.append(helpers);
    text.append(body);
    text.append(more);
    if (text.back() != '\n')
        text += '\n';
    const std::size_t main = text.find("void main");
    const std::string_view program = main == std::string::npos ? std::string_view(text) : std::string_view(text).substr(main);
    const NBProgramText::Signature sig = NBProgramText::MakeSignature(
        0, countOccurrences(program, ";"), countOccurrences(text, "texture2D("), 0,
        countOccurrences(text, "uniform highp vec4 nb_ProgramLocal"), 0,
        countOccurrences(text, "varying highp vec4 nb_TexCoord"), countOccurrences(text, "sampler2D nb_Texture"));
    return NBProgramText::Make(NBProgramText::kGLSLTag, text, sig);
}

} // namespace nbgl

// ---- The renderer -----------------------------------------------------------

struct NBGLRenderer::Impl {
    Rasterine::ContextPtr given;
    nbgl::PageCache pageCache;
    mutable std::mutex statsMutex;
    Stats stats;
    std::mutex renderMutex;
    std::atomic<int> textureMemory{0};
};

NBGLRenderer::NBGLRenderer(Rasterine::ContextPtr context) : _impl(std::make_unique<Impl>())
{
    _impl->given = std::move(context);
}

NBGLRenderer::~NBGLRenderer() = default;

int NBGLRenderer::GetProperty(int property) const
{
    switch (property) {
    case kNBPropertyEdgeTexturePath:
    case kNBPropertyRectangleTextures:
    case kNBPropertyDoNotStore:
        return 0;
    default:
        return NBRenderer::GetProperty(property);
    }
}

bool NBGLRenderer::SupportsEdgeNodes() const { return false; }

Rasterine::Context* NBGLRenderer::GetCurrentContext() const
{
    // Without a context of its own the renderer draws in the calling
    // thread's: it remembers none, since a thread's context ends with it.
    if (Rasterine::Context* given = _impl->given.get())
        return given;
    if (Rasterine::Context* current = Rasterine::currentContext())
        return current;
    return Rasterine::findPerThreadContext();
}

int NBGLRenderer::GetOwnership(const NBGLTexture* texture) const
{
    if (!texture)
        return -1;
    return texture->owned ? 1 : 0;
}

int NBGLRenderer::GetFormatCaps(NBFormat format) const
{
    switch (format) {
    case kNBFormatRGBA8:
    case kNBFormatARGB8:
    case kNBFormatRGBA16:
    case kNBFormatRGBAHalf:
    case kNBFormatRGBAFloat:
        return 4;
    default:
        return 0;
    }
}

int NBGLRenderer::GetMaxTextureMemory() const { return _impl->textureMemory.load(); }

void NBGLRenderer::SetMaxTextureMemory(int megabytes) { _impl->textureMemory = std::max(megabytes, 0); }

int NBGLRenderer::GetVirtualScreen() const
{
    Rasterine::Context* c = GetCurrentContext();
    return c ? c->getVirtualScreen() : 0;
}

NBGLRenderer::Stats NBGLRenderer::GetLastStats() const
{
    std::lock_guard lock(_impl->statsMutex);
    return _impl->stats;
}

void NBGLRenderer::SetPageCacheLimit(std::size_t bytes) { _impl->pageCache.setLimit(bytes); }

std::size_t NBGLRenderer::GetPageCacheLimit() const { return _impl->pageCache.limit(); }

NBGLRenderer::PageCacheCounts NBGLRenderer::GetPageCacheCounts() const
{
    const nbgl::PageCache::Counts c = _impl->pageCache.counts();
    return PageCacheCounts{c.hits, c.misses, c.evictions, c.entries, c.bytes};
}

void NBGLRenderer::ClearPageCache() { _impl->pageCache.clear(); }

namespace {

// Runs a node's tile path over `work` of its page: input i is read back from
// `inputs[i]` over `regions[i]` (the region held for it during this page).
int glTilePath(NBGLRenderer* r, const NBGraphPlan& plan, const NBGraphPlan::Entry& e,
               const std::vector<NBRef<NBGLTexture>>& inputs, const std::vector<NBRect>& regions,
               NBGLTexture* target, NBRect work)
{
    std::vector<std::vector<NBVec4f>> held(e.inputs.size());
    NBTile tile;
    tile.rect = work;
    tile.renderer = r;
    tile.numInputs = std::min(static_cast<int>(e.inputs.size()), NBTile::kMaxInputs);
    for (int i = 0; i < tile.numInputs; ++i) {
        const int j = e.inputs[static_cast<std::size_t>(i)];
        if (j < 0)
            continue;
        const auto& in = plan.Entries()[static_cast<std::size_t>(j)];
        const NBRect need = regions[static_cast<std::size_t>(i)];
        tile.inputDOD[i] = in.dod;
        if (NBRectIsNull(need))
            continue;
        auto& buf = held[static_cast<std::size_t>(i)];
        buf.resize(static_cast<std::size_t>(NBRectArea(need)));
        nbgl::Download(inputs[static_cast<std::size_t>(i)].get(), need, buf.data(), need.Width());
        const std::intptr_t offset =
            (static_cast<std::intptr_t>(work.y0 - need.y0) * need.Width() + (work.x0 - need.x0)) *
            static_cast<std::intptr_t>(sizeof(NBVec4f));
        tile.input[i] = reinterpret_cast<const NBVec4f*>(reinterpret_cast<std::intptr_t>(buf.data()) + offset);
        tile.inputStride[i] = need.Width();
        tile.inputRect[i] = need;
    }
    std::vector<NBVec4f> out(static_cast<std::size_t>(NBRectArea(work)));
    tile.output = out.data();
    tile.outputStride = work.Width();
    if (e.node->RenderTile(&tile) != 0)
        return -1;
    nbgl::Upload(target, work, out.data(), work.Width());
    return 0;
}

struct GLStateSaver {
    GLint fbo = 0, program = 0, active = 0;
    GLint viewport[4] = {};
    GLboolean blend = GL_FALSE, depth = GL_FALSE, scissor = GL_FALSE, cull = GL_FALSE;

    GLStateSaver()
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &fbo);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
        glGetIntegerv(GL_VIEWPORT, viewport);
        blend = glIsEnabled(GL_BLEND);
        depth = glIsEnabled(GL_DEPTH_TEST);
        scissor = glIsEnabled(GL_SCISSOR_TEST);
        cull = glIsEnabled(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
    }
    ~GLStateSaver()
    {
        auto restore = [](GLenum cap, GLboolean on) { on ? glEnable(cap) : glDisable(cap); };
        restore(GL_BLEND, blend);
        restore(GL_DEPTH_TEST, depth);
        restore(GL_SCISSOR_TEST, scissor);
        restore(GL_CULL_FACE, cull);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(fbo));
        glUseProgram(static_cast<GLuint>(program));
        glActiveTexture(static_cast<GLenum>(active));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }
};

} // namespace

namespace {

/// One render of a graph on the GL path: the plan, the pages of its nodes
/// and the steps that make them, in the order `NBGLRenderer::RenderNode`
/// takes them. `status` is 0 while every step succeeds, 1 once aborted and 2
/// once a page could not be made or drawn.
class GLGraphRender {
public:
    using Clock = std::chrono::steady_clock;

    // A node's page: one texture, or the tiles it is split into. Readers
    // get the part they read of it as one texture (nbgl::RenderState::gather).
    struct LogicalPage {
        NBRect rect = NBRectNull();
        std::vector<NBRef<NBGLTexture>> tiles;
    };

    GLGraphRender(NBGLRenderer& renderer, NBGLRenderer::Impl& impl, NBRendererOutput& out, NBRect rect,
                  nbgl::RenderState& state, std::uint64_t shareGroup, const std::function<bool()>& aborted,
                  NBGLRenderer::Stats& stats)
        : renderer(renderer), impl(impl), out(out), rect(rect), state(state), shareGroup(shareGroup),
          aborted(aborted), stats(stats), log(renderer.GetLogger()), plan(&renderer, out.node.get(), rect),
          entries(plan.Entries())
    {
        // Pages with a side above this are rendered as tiles of this side; a
        // tile is at most half the largest texture, so that what it reads
        // around itself of its inputs still fits in one texture.
        const int pageOption = renderer.GetOption(kNBOptionPageSize);
        pageSide = pageOption > 0 ? std::min(pageOption, state.maxSize) : state.maxSize;
        tileSide = std::max(1, std::min(pageSide, state.maxSize / 2));
        if (log.getLevel("graph") >= 2 && out.node)
            log.log("graph", 2, renderer.PrintTree(out.node.get()));
        inter = static_cast<NBFormat>(renderer.GetOption(kNBOptionIntermediateFormat));
        pages.resize(entries.size());
        readers.assign(entries.size(), 0);
        for (const auto& e : entries)
            for (int j : e.inputs)
                if (j >= 0)
                    ++readers[static_cast<std::size_t>(j)];
    }

    /// Every step; answers the status.
    int run()
    {
        findKeptPages();
        markNeededPages();
        for (std::size_t k = 0; k < entries.size() && status == 0; ++k) {
            if (aborted()) {
                status = 1;
                break;
            }
            renderEntry(k);
        }
        // A kept page may next be read in another context of the group:
        // its drawing is finished before the render returns.
        if (storedPages)
            glFinish();
        if (status == 0 && !NBRectIsNull(rect))
            deliver();
        return status;
    }

private:
    /// Pages kept from earlier renders: the top node of a graph of stills
    /// and conversions (read by a node outside it) is looked up by its
    /// key, and what only it reads is not drawn when it is found. A kept
    /// page serves when it holds every pixel of the page that may not be
    /// transparent; it is copied into a page of the rectangle needed now
    /// when that differs, so that readers see what a drawn page holds.
    void findKeptPages()
    {
        keys.resize(entries.size());
        kept.resize(entries.size());
        keepPage.assign(entries.size(), 0);
        keptRect.assign(entries.size(), NBRectNull());
        keptWhole.assign(entries.size(), 0);
        if (impl.pageCache.limit() <= 0)
            return;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if ((keys[k] = nbgl::PageCache::GivenKeyOf(entries[k].node))) {
                keptWhole[k] = 1;
                continue;
            }
            std::vector<std::optional<nbgl::PageCache::Key>> in;
            bool pure = true;
            for (int j : entries[k].inputs) {
                if (j >= 0 && !keys[static_cast<std::size_t>(j)])
                    pure = false;
                in.push_back(j >= 0 ? keys[static_cast<std::size_t>(j)] : std::nullopt);
            }
            if (pure)
                keys[k] = nbgl::PageCache::KeyOf(entries[k].node, &renderer, in);
        }
        std::vector<char> readByOther(entries.size(), 0);
        for (std::size_t k = 0; k < entries.size(); ++k)
            for (int j : entries[k].inputs)
                if (j >= 0 && !keys[k])
                    readByOther[static_cast<std::size_t>(j)] = 1;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            const NBRect work = NBRectIntersection(entries[k].need, entries[k].dod);
            if (!keys[k] || !readByOther[k] || static_cast<int>(k) == plan.Root() || NBRectIsNull(work))
                continue;
            const NBRect support = NBRectIntersection(keys[k]->support, entries[k].dod);
            // A kept result with a given key is kept whole, whatever part
            // of it this render reads.
            const NBRect visible = keptWhole[k] ? support : NBRectIntersection(work, support);
            // What is kept is the part that may not be transparent, in
            // one texture.
            if (NBRectIsUnbounded(support) || NBRectIsNull(visible) || visible.Width() > pageSide ||
                visible.Height() > pageSide)
                continue;
            keepPage[k] = 1;
            keptRect[k] = visible;
            kept[k] =
                impl.pageCache.find(keys[k]->hash, visible, entries[k].node->IntermediateFormat(inter), shareGroup);
        }
    }

    /// Which pages are drawn: those the output reads, through no kept page.
    void markNeededPages()
    {
        needed.assign(entries.size(), 0);
        if (plan.Root() >= 0)
            needed[static_cast<std::size_t>(plan.Root())] = 1;
        for (std::size_t k = entries.size(); k-- > 0;)
            if (needed[k] && !kept[k])
                for (int j : entries[k].inputs)
                    if (j >= 0)
                        needed[static_cast<std::size_t>(j)] = 1;
    }

    /// The format entry k's page is kept in.
    NBFormat pageFormat(std::size_t k) const
    {
        if (static_cast<int>(k) == plan.Root())
            return out.location == kNBBufferGLTexture ? out.format : kNBFormatRGBAFloat;
        return entries[k].node->IntermediateFormat(inter);
    }

    /// Entry k's inputs are read: a page no later entry reads is freed
    /// (the root's stays for the output).
    void doneReading(std::size_t k)
    {
        for (int j : entries[k].inputs)
            if (j >= 0 && --readers[static_cast<std::size_t>(j)] == 0 && j != plan.Root())
                pages[static_cast<std::size_t>(j)].tiles.clear();
    }

    /// Entry k's page: taken from the cache or left out, else made and drawn
    /// tile by tile, then kept when it is a page to keep.
    void renderEntry(std::size_t k)
    {
        const auto& e = entries[k];
        const bool isRoot = static_cast<int>(k) == plan.Root();
        const NBRect asked = NBRectIntersection(e.need, e.dod);
        const NBFormat keep = pageFormat(k);
        LogicalPage& lp = pages[k];
        if (!needed[k] || kept[k]) {
            lp.rect = isRoot ? rect : asked;
            if (useKeptPage(k, asked, keep))
                doneReading(k);
            return;
        }
        // A result kept whole is drawn whole, for the renders after.
        const NBRect work = keepPage[k] && keptWhole[k] ? NBRectUnion(asked, keptRect[k]) : asked;
        lp.rect = isRoot ? rect : work;
        if (!makePage(k, keep))
            return;
        if (isRoot)
            result = lp;
        if (NBRectIsNull(work))
            return;
        for (const NBRef<NBGLTexture>& target : lp.tiles) {
            if (status != 0)
                break;
            if (aborted()) {
                status = 1;
                break;
            }
            drawTile(k, target, work, keep);
        }
        if (status == 0 && keepPage[k] && !lp.tiles.empty()) {
            NBRef<NBGLTexture> stored = storeKeptPage(k, keep);
            // Made whole for the renders after: readers get the page of
            // what they asked, as when it is found.
            if (stored && work != asked && !isRoot) {
                lp.tiles.clear();
                lp.rect = asked;
                kept[k] = stored;
                if (!useKeptPage(k, asked, keep, false))
                    return;
            }
        }
        doneReading(k);
    }

    /// A page not drawn: the kept one, copied into today's rectangle when
    /// that differs. False when no page could be made for the copy.
    bool useKeptPage(std::size_t k, const NBRect& work, NBFormat keep, bool counted = true)
    {
        LogicalPage& lp = pages[k];
        if (kept[k] && kept[k]->rect == work) {
            lp.tiles.push_back(kept[k]);
        } else if (kept[k]) {
            // Today's page, split as a drawn one would be.
            const int side = work.Width() > pageSide || work.Height() > pageSide ? tileSide : state.maxSize;
            for (const NBRect& part : nbgl::SplitRect(work, side)) {
                NBRef<NBGLTexture> t = state.newTexture(part, keep);
                if (!t) {
                    lp.tiles.clear();
                    break;
                }
                state.copy(kept[k].get(), t.get(), part);
                lp.tiles.push_back(t);
            }
            if (lp.tiles.empty()) {
                log.log("graph", 1, std::string("no page for ") + entries[k].node->GetClassName());
                status = 2;
                return false;
            }
            if (lp.tiles.size() > 1)
                ++stats.splitPages;
        }
        if (kept[k] && counted)
            ++stats.keptPagesUsed;
        return true;
    }

    /// The textures of a page to draw: one for a texture handed out, else
    /// the page's tiles. False when there are none (a failure unless the
    /// page is empty).
    bool makePage(std::size_t k, NBFormat keep)
    {
        LogicalPage& lp = pages[k];
        if (static_cast<int>(k) == plan.Root() && out.location == kNBBufferGLTexture) {
            // A texture handed out is one texture: never split, never cut.
            if (NBRef<NBGLTexture> t = state.outputTexture(rect, keep))
                lp.tiles.push_back(t);
        } else {
            const int side = lp.rect.Width() > pageSide || lp.rect.Height() > pageSide ? tileSide : state.maxSize;
            for (const NBRect& part : nbgl::SplitRect(lp.rect, side)) {
                NBRef<NBGLTexture> t = state.newTexture(part, keep);
                if (!t) {
                    lp.tiles.clear();
                    break;
                }
                lp.tiles.push_back(t);
            }
        }
        if (lp.tiles.empty()) {
            if (!NBRectIsNull(lp.rect)) {
                log.log("graph", 1, std::string("no page for ") + entries[k].node->GetClassName());
                status = 2;
            }
            return false;
        }
        if (lp.tiles.size() > 1)
            ++stats.splitPages;
        return true;
    }

    /// Draws the part of entry k's work that falls in one of its tiles:
    /// by the node itself, with its program, or through the tile path.
    void drawTile(std::size_t k, const NBRef<NBGLTexture>& target, const NBRect& work, NBFormat keep)
    {
        const auto& e = entries[k];
        const NBRect part = NBRectIntersection(work, target->rect);
        if (NBRectIsNull(part))
            return;
        ++stats.pages;
        const auto start = Clock::now();

        NBPage page;
        page.rect = part;
        page.format = keep;
        page.renderer = &renderer;
        page.node = e.node;
        page.target = target;
        page.impl = &state;
        std::vector<NBRect> regions;
        if (!PullTextures(k, part, page, regions))
            return;

        bool viaTiles = false;
        int drawn = e.node->RenderPage(&page);
        if (drawn == 0) {
            ++stats.selfDrawnPages;
        } else {
            const char* program = e.node->GetProgram(&renderer);
            if (program) {
                NBNode* node = e.node;
                drawn = nbgl::Draw(&page, program, target.get(), part, nbgl::PageInputs(&page),
                                   [&](NBHandler& h) {
                                       node->Bind(&h);
                                       for (int i = 0; i < static_cast<int>(page.inputs.size()); ++i)
                                           node->BindTexture(&h, i);
                                   },
                                   [&](NBHandler& h) { node->UnBind(&h); });
                if (drawn == 0) {
                    ++stats.programPages;
                } else {
                    log.log("graph", 0, std::string(e.node->GetClassName()) + ": " + state.error);
                }
            } else {
                drawn = glTilePath(&renderer, plan, e, page.inputs, regions, target.get(), part);
                viaTiles = true;
                if (drawn == 0)
                    ++stats.tilePathPages;
            }
        }
        if (drawn != 0)
            status = 2;
        if (log.getLevel("graph") >= 1) {
            glFinish();
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            char line[256];
            std::snprintf(line, sizeof line, "GL %s [%d %d %d %d] %.3f ms%s", e.node->GetClassName(), part.x0,
                          part.y0, part.x1, part.y1, ms, viaTiles ? " (tile path)" : "");
            log.log("graph", 1, line);
        }
    }

    /// Pulls the input textures of the page before the node draws it: what
    /// the node reads of each input for this part, between unsplit pages the
    /// input's whole page, else the part's own region of interest gathered
    /// from the input's tiles. False when an input could not be gathered.
    bool PullTextures(std::size_t k, const NBRect& part, NBPage& page, std::vector<NBRect>& regions)
    {
        const auto& e = entries[k];
        const LogicalPage& lp = pages[k];
        for (std::size_t i = 0; i < e.inputs.size(); ++i) {
            const int j = e.inputs[i];
            if (j < 0) {
                page.inputs.push_back(nullptr);
                regions.push_back(NBRectNull());
                continue;
            }
            const auto& in = entries[static_cast<std::size_t>(j)];
            const LogicalPage& src = pages[static_cast<std::size_t>(j)];
            const bool whole = lp.tiles.size() == 1 && src.tiles.size() <= 1;
            const NBRect want =
                whole ? in.need : NBRectIntersection(e.node->GetROI(&renderer, static_cast<int>(i), part), in.need);
            bool failed = false;
            page.inputs.push_back(whole ? (src.tiles.empty() ? nullptr : src.tiles.front())
                                        : state.gather(src.tiles, src.rect, want, &failed));
            regions.push_back(want);
            if (failed) {
                log.log("graph", 1, std::string("no page for what ") + e.node->GetClassName() + " reads");
                status = 2;
            }
        }
        return status == 0;
    }

    /// Only the part of entry k's page that may not be transparent is kept.
    NBRef<NBGLTexture> storeKeptPage(std::size_t k, NBFormat keep)
    {
        const LogicalPage& lp = pages[k];
        NBRef<NBGLTexture> whole;
        if (lp.tiles.size() == 1 && lp.tiles.front()->rect == keptRect[k]) {
            whole = lp.tiles.front();
        } else if ((whole = state.newTexture(keptRect[k], keep))) {
            for (const auto& t : lp.tiles)
                state.copy(t.get(), whole.get(), keptRect[k]);
        }
        if (whole) {
            impl.pageCache.store(keys[k]->hash, whole, shareGroup);
            ++stats.keptPagesMade;
            storedPages = true;
        }
        return whole;
    }

    /// The root's page to the output: the texture handed out, or its tiles
    /// read back into the bitmap.
    void deliver()
    {
        if (out.location == kNBBufferGLTexture) {
            if (result.tiles.empty()) {
                // Nothing to draw: a transparent texture.
                if (NBRef<NBGLTexture> t = state.outputTexture(rect, out.format))
                    result.tiles.push_back(t);
                else
                    status = 2;
            }
            if (!result.tiles.empty()) {
                glFlush();
                out.texture = result.tiles.front();
            }
            return;
        }
        // The page's tiles are read back into the bitmap; with nothing to
        // draw the bitmap is transparent. A frame whose phases are timed
        // waits for its draws first, so that reading back counts only the
        // copy.
        if (KWFramePhases::current())
            glFinish();
        const KWFramePhases::Scope readBackPhase(KWFramePhases::kReadBack);
        NBBitmap& dest = *out.bitmap;
        const bool direct = dest.GetFormat() == kNBFormatRGBAFloat && dest.GetRect() == rect &&
                            dest.GetRowBytes() % sizeof(NBVec4f) == 0;
        if (direct) {
            readBack(static_cast<NBVec4f*>(dest.GetData()), static_cast<int>(dest.GetRowBytes() / sizeof(NBVec4f)));
        } else {
            std::vector<NBVec4f> px(static_cast<std::size_t>(NBRectArea(rect)));
            readBack(px.data(), rect.Width());
            dest.WriteTile(rect, px.data(), rect.Width());
        }
    }

    void readBack(NBVec4f* px, int stride)
    {
        if (result.tiles.empty()) {
            nbgl::Download(nullptr, rect, px, stride);
            return;
        }
        for (const auto& t : result.tiles) {
            const NBRect part = NBRectIntersection(t->rect, rect);
            nbgl::Download(t.get(), part, px + static_cast<long>(part.y0 - rect.y0) * stride + (part.x0 - rect.x0),
                           stride);
        }
    }

    NBGLRenderer& renderer;
    NBGLRenderer::Impl& impl;
    NBRendererOutput& out;
    const NBRect rect;
    nbgl::RenderState& state;
    const std::uint64_t shareGroup;
    const std::function<bool()>& aborted;
    NBGLRenderer::Stats& stats;
    NBLogger& log;
    NBGraphPlan plan;
    const std::vector<NBGraphPlan::Entry>& entries;
    int pageSide = 0;
    int tileSide = 0;
    NBFormat inter{};

    std::vector<LogicalPage> pages;
    std::vector<int> readers;
    std::vector<std::optional<nbgl::PageCache::Key>> keys;
    std::vector<NBRef<NBGLTexture>> kept;
    std::vector<char> keepPage;
    std::vector<NBRect> keptRect;
    // Kept results with a key their maker gave, kept whole.
    std::vector<char> keptWhole;
    std::vector<char> needed;
    bool storedPages = false;
    LogicalPage result;
    int status = 0;
};

} // namespace

int NBGLRenderer::RenderNode(NBRendererOutput& out)
{
    // Renders on one renderer take turns; the renderer's own mutex stays
    // free so that another thread can ask for an abort meanwhile.
    std::lock_guard renderLock(_impl->renderMutex);
    SetStatus(0);
    // The requester's own abort test (a render no queue job cancels).
    int (*const outsideAbort)() = NBAbortTestScope::current();
    const std::function<bool()> aborted = [this, outsideAbort] {
        return AbortRequested() || (outsideAbort && outsideAbort() != 0);
    };
    if (aborted()) {
        SetStatus(1);
        return 1;
    }
    Stats stats;
    int status = 0;
    NBLogger& log = GetLogger();
    try {
        Rasterine::Context* ctx = _impl->given.get();
        if (!ctx)
            ctx = Rasterine::currentContext();
        if (!ctx)
            ctx = Rasterine::getPerThreadContext();
        std::optional<Rasterine::CurrentContextSentry> sentry;
        if (!ctx->isCurrent())
            sentry.emplace(ctx);
        Rasterine::GL gl;
        GLStateSaver saved;

        const NBRect rect = NBRectCanonical(out.rect);
        if (out.location == kNBBufferMainMemory && !out.bitmap)
            out.bitmap = NBMakeRef<NBBitmap>(rect, out.format);

        nbgl::RenderState state;
        state.renderer = this;
        state.gl = &gl;
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &state.maxSize);
        glGenFramebuffers(1, &state.fbo);
        struct FboGuard {
            nbgl::RenderState& s;
            ~FboGuard()
            {
                glBindFramebuffer(GL_FRAMEBUFFER, 0);
                glDeleteFramebuffers(1, &s.fbo);
                if (s.readFbo)
                    glDeleteFramebuffers(1, &s.readFbo);
                if (s.stencil)
                    glDeleteRenderbuffers(1, &s.stencil);
            }
        } fboGuard{state};
        status = GLGraphRender(*this, *_impl, out, rect, state, ctx->shareGroup(), aborted, stats).run();
    } catch (const std::exception& e) {
        log.log("graph", 0, std::string("GL render failed: ") + e.what());
        status = 2;
    } catch (...) {
        status = 2;
    }
    {
        std::lock_guard lock(_impl->statsMutex);
        _impl->stats = stats;
    }
    SetStatus(status);
    return status;
}

int NBGLRenderer::DrawPageInFormat(NBNode& node, NBPage* page, NBFormat format)
{
    if (!page || !page->target)
        return -1;
    const char* program = node.GetProgram(page->renderer);
    if (!program)
        return -1;
    NBRef<NBGLTexture> temporary = nbgl::NewTexture(page, page->rect, format);
    if (!temporary)
        return -1;
    const NBRef<NBGLTexture> own = page->target;
    page->target = temporary;
    int drawn = nbgl::Draw(page, program, temporary.get(), page->rect, nbgl::PageInputs(page),
                           [&](NBHandler& h) {
                               node.Bind(&h);
                               for (int i = 0; i < static_cast<int>(page->inputs.size()); ++i)
                                   node.BindTexture(&h, i);
                           },
                           [&](NBHandler& h) { node.UnBind(&h); });
    page->target = own;
    if (drawn == 0)
        drawn = nbgl::Mix(page, own.get(), page->rect, temporary.get(), temporary.get(), 0.0f);
    return drawn;
}
