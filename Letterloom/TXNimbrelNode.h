#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXNimbrelGlyph.h>

#include <kernwell/KWColorSpaceHandle.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>

#include <nimbrel/core/NBNode.h>

#include <map>
#include <memory>
#include <vector>

class NBPage;
class RSTexture;

/// Where every distinct glyph image of one layer lies for the GPU draw:
/// sheets (textures of at most the largest texture side each), and for
/// every image key its sheet, its rectangle in the sheet and the move from
/// the image's pixel origin to its domain's corner. An image wider or
/// taller than the largest texture has no sheet (`sheet` −1) and is drawn
/// from its own texture.
struct TX_EXPORT TXGlyphAtlas {
    struct Sheet {
        std::shared_ptr<RSTexture> texture;
        int width = 0;
        int height = 0;
    };
    struct Place {
        int sheet = -1;
        KWRect<int> rect{0, 0, -1, -1};
    };
    KWHash128 hash;
    std::vector<Sheet> sheets;
    std::map<KWHash128, Place> rects;
    std::map<KWHash128, KWMatrix44Tmpl<double>> offsets;

    /// Greedy row packing of images of the given sizes (width, height) into
    /// sheets of side at most `limit`: left to right; a new row starts at
    /// the sheet's packed height when the next image would pass the width
    /// limit, a new sheet when that row would pass the height limit. An
    /// image wider or taller than the limit gets sheet −1; an empty image
    /// takes no room. `sheetSizes` receives each sheet's packed size.
    static std::vector<Place> pack(const std::vector<KWRect<int>>& sizes, int limit,
                                   std::vector<KWRect<int>>* sheetSizes);
};

/// The image of a flattened text layer drawn by one node: its inputs are
/// the images of every glyph attribute of the layer in drawing order (back
/// to front), each described by a `TXNimbrelGlyph` in `glyphs`. On its
/// first GPU page it copies every distinct image (by key) once into an
/// atlas, then draws every glyph as one textured quadrilateral from it,
/// placed by matrixA × matrixB × matrixC, glows added (one, one), the rest
/// over (one, one minus source alpha). On processor tiles it samples each
/// input through the inverse of the same product and blends it over, glows
/// added, so both agree. The images come coloured from the builders and are
/// drawn as they are.
class TX_EXPORT TXNimbrelNode : public NBNode {
public:
    explicit TXNimbrelNode(const KWColorSpaceHandle& colorSpace);
    ~TXNimbrelNode() override;

    /// Ignores every parameter; 0.
    int SetParameter(int index, float x, float y, float z, float w) override;
    int RenderTile(NBTile* tile) override;
    /// `dod` for every input.
    NBRect GetDOD(NBRenderer* renderer, int input, NBRect rect) override;
    /// The whole input (its domain) whatever is asked.
    NBRect GetROI(NBRenderer* renderer, int input, NBRect rect) override;
    /// The GPU draw into the page's target: the atlas on the first page,
    /// then every glyph from it; 0, or -1 without a target.
    int RenderPage(NBPage* page) override;
    const char* GetClassName() const override { return "TXNimbrelNode"; }

    /// Fixes the node's domain (and clears its cached state).
    void SetDOD(NBRect rect);
    /// atlas = preRenderGlyphs(page).
    virtual void init(NBPage* page);
    /// renderWithSingleTexture(page).
    virtual void render(NBPage* page);
    /// The atlas of the page's input textures: every distinct image (by
    /// key) of a glyph drawn from the atlas, copied once into the sheets.
    std::unique_ptr<TXGlyphAtlas> preRenderGlyphs(NBPage* page);
    /// Draws every glyph into the page's target from the atlas.
    void renderWithSingleTexture(NBPage* page);

    /// The placement of a glyph's image: matrixA × matrixB × matrixC.
    static KWMatrix44Tmpl<double> placementOf(const TXNimbrelGlyph& glyph);

    std::vector<std::shared_ptr<TXNimbrelGlyph>> glyphs;
    NBRect dod;
    std::unique_ptr<TXGlyphAtlas> atlas;
    int quality = 0;
    KWColorSpaceHandle colorSpace;
    /// The largest texture side for the atlas; 0: the device's.
    int textureLimit = 0;
    /// How many GPU quadrilaterals the last render drew (sheets and own
    /// textures together).
    int drawnQuads = 0;
};
