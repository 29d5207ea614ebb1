#pragma once

#include <nimbrel/core/NBNode.h>

#include <vector>
#include <rasterine/GLConstants.h>

struct NBTile;

/// A fragment program run by the replay for every covered pixel of a
/// drawing node, in place of reading the fragment node as an image: it gets
/// the drawing node's tile (all its inputs), the pixel, the interpolated
/// coordinate set (after the texture matrix, s and t divided by q) and the primitive's colour, and
/// returns the colour that is blended. Inputs other than 0 and the fragment
/// are textures such a program samples by coordinate; their whole domain is
/// requested.
///
/// On GL the same program runs in GLSL (`ShadeGLSL`): the text defines
///     vec4 nb_shade(vec2 pixel, vec2 st, vec4 colour)
/// (pixel: the integer pixel position; st and colour as for `Shade`) and
/// may call any function it defines before it. The drawing node's program
/// declares what it may read: `nb_Texture<i>`, input i of the drawing node
/// (a 2-D texture, transparent outside what was rendered of it), its
/// sampling slot `nb_Slot<i>` for the stock helpers `nb_texel`,
/// `nb_nearest`, `nb_bilinear` and `nb_sample` (positions in pixels), its
/// rectangle `nb_Rect<i>` (x0, y0, x1, y1: what the texture holds), and
/// `nb_Param<k>`, parameter k (0 to 7) of the fragment node. A program
/// without a GLSL form makes the drawing node take its tile path on GL.
class NB_EXPORT NBGLFragmentProgram {
public:
    virtual ~NBGLFragmentProgram() = default;
    virtual NBVec4f Shade(const NBTile& tile, int x, int y, float s, float t, const NBVec4f& colour) const = 0;
    /// The GLSL form of `Shade` (text living as long as the program), or null.
    virtual const char* ShadeGLSL() const { return nullptr; }
    /// Whether the program reads input 0 of the drawing node at the pixel it
    /// shades only (then the drawing node asks for input 0 where its
    /// primitives cover alone); false: anywhere in what is asked of the node.
    virtual bool ReadsInputAtThePixelOnly() const { return false; }
    /// For primitives that carry coordinate sets beyond set 0 (given with
    /// `nblMultiTexCoord4f` on units 1 and up): `sets[0]` is (s, t, 0, 1)
    /// as `Shade` gets them, `sets[k]` set k interpolated as the colour is
    /// (not divided by its q), k < count. On GL the sets are the varyings
    /// `nb_TexCoord1` … of the program's text. By default, `Shade`.
    virtual NBVec4f ShadeSets(const NBTile& tile, int x, int y, const NBVec4f* sets, int count,
                              const NBVec4f& colour) const
    {
        (void)count;
        return Shade(tile, x, y, sets[0].x, sets[0].y, colour);
    }
};

/// A node that draws: it records GL-style calls (clears, matrices, vertex
/// and texture-coordinate arrays, indexed and immediate-mode primitives,
/// texture parameters) and both renderers replay them into its output.
///
/// What a replay computes: the output starts transparent (or as input 0
/// when in-place blending is on). Every primitive covers the pixels whose
/// centres it contains: vertices (x, y, z, w) mapped by projection x
/// modelview, divided by the resulting w into output pixels and snapped to
/// 1/256 pixel; a centre exactly on an edge is
/// inside for a left edge and for a horizontal edge with the primitive on
/// the side of growing y, as GL's rasteriser decides; a polygon counts by
/// the non-zero winding of its fan from the first vertex; within one
/// primitive the first triangle covering a pixel gives its colour. A
/// covered pixel gets the primitive's colour (the current colour, or the
/// interpolated vertex colours) times, when unit 0 is textured
/// (`nbglEnable(kTexture)`), input 0 read at the interpolated coordinate
/// set 0 divided by its interpolated q (in pixels for rectangle textures,
/// else normalised to the input's
/// domain; linear or nearest as set with `nbglTexParameteri`), times the
/// fragment node's pixel there when a fragment node was added
/// (`addFragmentShader`: it becomes the last input); a fragment node that is
/// an `NBGLFragmentProgram` shades the pixel instead. Colours and
/// coordinates are interpolated as GL interpolates them: linearly in the
/// page with each vertex weighed by 1/|w| (w the clip w; 0 counts as 1),
/// so they follow the perspective of the vertices. The colour is blended
/// over what is there (premultiplied over; blend mode 3 keeps the larger of the two in each component). A recorded
/// clear makes an in-place node start transparent too. Points draw nothing.
///
/// On GL the node draws into its page (the tile path only when its
/// fragment program has no GLSL form); the CPU renderer runs `RenderTile`.
class NB_EXPORT NBGLNode : public NBNode {
public:
    // Numbers of the calls, as GL's.
    static constexpr int kPoints = Rasterine::GLenums::kPoints;
    static constexpr int kTriangles = Rasterine::GLenums::kTriangles;
    static constexpr int kTriangleStrip = Rasterine::GLenums::kTriangleStrip;
    static constexpr int kTriangleFan = Rasterine::GLenums::kTriangleFan;
    static constexpr int kPolygon = 0xFF09; ///< one polygon over the whole contour (non-zero winding)
    static constexpr int kModelView = Rasterine::GLenums::kModelview;
    static constexpr int kProjection = Rasterine::GLenums::kProjection;
    static constexpr int kTextureMatrix = 0x1702;
    static constexpr int kTexture = Rasterine::GLenums::kTexture2D;
    static constexpr int kTextureRectangle = Rasterine::GLenums::kTextureRectangle;
    static constexpr int kNearest = Rasterine::GLenums::kNearest;
    static constexpr int kLinear = Rasterine::GLenums::kLinear;
    static constexpr int kClampToEdge = Rasterine::GLenums::kClampToEdge;
    static constexpr int kMinFilter = Rasterine::GLenums::kTextureMinFilter;
    static constexpr int kMagFilter = Rasterine::GLenums::kTextureMagFilter;
    static constexpr int kTexture0 = Rasterine::GLenums::kTexture0;
    static constexpr int kVertexArray = Rasterine::GLenums::kVertexArray;
    static constexpr int kTexCoordArray = Rasterine::GLenums::kTextureCoordArray;
    static constexpr int kColorArray = Rasterine::GLenums::kColorArray;
    /// Coordinate sets a vertex may carry (units 0 to 7).
    static constexpr int kMaxCoordSets = 8;

    NBGLNode();
    ~NBGLNode() override;

    // Recording.
    void nbglClear();
    void nbglMatrixMode(int mode);
    void nbglLoadMatrixf(const float* m16);
    void nbglLoadIdentity();
    void nbglEnable(int cap);
    void nbglEnableClientState(int array);
    void nbglActiveTexture(int unit);
    void nbglTexParameteri(int target, int name, int value);
    /// Copies `count` vertices of `size` (2 to 4) floats: x, y, z (0 when
    /// left out) and w (1 when left out), all four through the matrices.
    void nbglVertexArray(int size, const float* data, int count);
    /// Copies `count` coordinate sets of `size` (1 to 4) floats: s, t, r
    /// and q (t and r 0, q 1 when left out).
    void nbglTexCoordArray(int size, const float* data, int count);
    void nbglColorArray(const float* rgba, int count);
    void nbglDrawArrays(int mode, int first, int count);
    void nbglDrawElements(int mode, const unsigned* indices, int count);
    void nblColor4f(float r, float g, float b, float a);
    void nblBegin(int mode);
    /// Unit 0 (or kTexture0) is set 0, through the texture matrix; units 1
    /// to 7 (or kTexture0 + k) are further sets that the immediate-mode
    /// vertices after it carry as they stand, for a fragment program
    /// (`NBGLFragmentProgram::ShadeSets`). Once a further set is given,
    /// every later immediate-mode primitive carries all sets up to it.
    void nblMultiTexCoord4f(int unit, float s, float t, float r, float q);
    void nblVertex2f(float x, float y);
    void nblEnd();
    void addFragmentShader(NBNode* fragment);
    /// The fragment to use when this node's transform is folded into it.
    void enableXFormConcatenation(NBNode* fragment);
    void enableInplaceBlending();
    /// 3: the per-component maximum; anything else: premultiplied over.
    void setBlendMode(int mode);
    /// Parameter of the fragment node (the active shader).
    int setActiveShaderParameter(int index, float x, float y, float z, float w);

    NBNode* GetFragment() const { return _fragment.get(); }
    NBNode* GetXFormFragment() const { return _xformFragment.get(); }
    bool IsInplaceBlending() const { return _inplace; }
    /// Input 0 is never asked for beyond `limit` (infinite at first): a
    /// caller that knows nothing outside it shows bounds the read.
    void setInputReadLimit(NBRect limit) { _inputReadLimit = limit; }
    int GetBlendMode() const { return _blendMode; }

    /// One recorded primitive after the matrices: vertices in output pixels
    /// (x, y after the division by the clip w), w the clip w itself (what
    /// weighs the vertex when attributes are interpolated), s, t and q the
    /// texture coordinates after the texture matrix, not yet divided by q.
    struct Vertex {
        float x = 0, y = 0;
        float s = 0, t = 0;
        NBVec4f color{1, 1, 1, 1};
        float w = 1;
        float q = 1;
    };
    struct Primitive {
        int mode = kTriangles;
        std::vector<Vertex> vertices;
        /// The coordinate sets each vertex carries (1: set 0 only).
        int coordSets = 1;
        /// Sets 1 to coordSets − 1 of every vertex, vertex by vertex.
        std::vector<NBVec4f> sets;
        bool textured = false;
        bool rectangleTexture = false;
        bool linear = true;
    };
    const std::vector<Primitive>& GetPrimitives() const { return _primitives; }
    bool ClearsFirst() const { return _clear; }

    int RenderTile(NBTile* tile) override;
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    const char* GetClassName() const override { return "NBGLNode"; }

private:
    void emit(int mode, const std::vector<Vertex>& vertices, int coordSets = 1,
              const std::vector<NBVec4f>& sets = {});
    Vertex transformed(const float* xyzw, const float* strq, const NBVec4f& c) const;
    Vertex arrayVertex(int i) const;
    int fragmentInput() const;

    std::vector<Primitive> _primitives;
    float _modelView[16];
    float _projection[16];
    float _texMatrix[16];
    int _matrixMode = kModelView;
    bool _clear = false;
    bool _textured = false;
    bool _rectangle = false;
    bool _linear = true;
    bool _colorArrayOn = false;
    std::vector<float> _vertexArray;
    int _vertexSize = 2;
    std::vector<float> _texArray;
    int _texSize = 2;
    std::vector<float> _colorArray;
    NBVec4f _color{1, 1, 1, 1};
    // Immediate mode.
    int _beginMode = -1;
    float _curTex[4] = {0, 0, 0, 1};
    NBVec4f _curSets[kMaxCoordSets] = {};
    int _setsUsed = 1;
    std::vector<Vertex> _immediate;
    std::vector<NBVec4f> _immediateSets;
    NBRef<NBNode> _fragment;
    NBRef<NBNode> _xformFragment;
    /// What each input is read over, before input 0's limit.
    NBRect readROI(NBRenderer* renderer, int input, NBRect rect);

    bool _inplace = false;
    int _blendMode = 0;
    NBRect _inputReadLimit = NBRectInfinite();
};
