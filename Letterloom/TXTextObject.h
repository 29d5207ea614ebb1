#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXTextLayout.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix33Tmpl.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWString.h>
#include <kernwell/KWBox.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWColor.h>
#include <kernwell/KWColorSpaceCache.h>
#include <kernwell/KWRay3.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <Letterloom/TXGlyphRequest.h>

class KWWorkingColor;

class KWBitmap;
class RSTexture;
class KWHashWriteStream;
class QVFontFace;
class QVRenderParams;
class QVRenderState;
class TXCoreTextGlyph;
class TXTextureGlyph;
class VxCamera;
class QVChannelQuad;
class VxImagePolygon;
struct TXTextStyleRun;

/// One laid-out glyph of a text layer: the glyph and the characters it
/// stands for, its style run, its place in its line, its bounds and the
/// font that replaces its style's font for it. Layout creates the objects
/// (held by shared pointer in the layer's glyph-object vector and its
/// character-index map), line stacking places them, and transforms, bounds
/// and rendering work on them.
///
/// Threads: the setters and getters take no lock; layout writes under the
/// layer's lock, and readers that need a consistent picture take it too.
class TX_EXPORT TXTextObject {
public:
    TXTextObject(TXTextLayout* layer, std::uint32_t index);
    /// A copy for another layer: the glyph, its bounds, positions along the
    /// line and cached glyph are kept; its characters, style run, composed
    /// character, line origin and offsets are not (the caller gives it a
    /// style run and lays it out before use).
    TXTextObject(const TXTextObject& other, TXTextLayout* layer);
    virtual ~TXTextObject();
    TXTextObject& operator=(const TXTextObject&) = delete;

    /// The object's index (its position in the layer's vector).
    std::uint32_t getID() const { return index; }
    /// A glyph lives as long as its layer lays it out.
    bool simulationIsObjectAlive(const CMTime&) const { return true; }

    /// Sets hasGlyph; a different glyph marks the cached glyph stale.
    void setGlyphID(std::uint16_t id);
    void dirty() { glyphDirty = true; }
    /// A different font marks the cached glyph stale.
    void setSubstituteFontID(std::uint32_t id);
    void setStyleRun(TXTextStyleRun* run) { styleRun = run; }
    /// Stores the display character and its white-space, diacritical and
    /// low-surrogate flags.
    void setUniChar(std::uint16_t c);
    void setLayoutRealPos(double x) { layoutRealPos = x; }
    double getLayoutRealPos() const { return layoutRealPos; }
    void setIsEmoji(bool emoji) { isEmoji = emoji; }

    /// The layer's position of this glyph at the time; (0, 0, 0) without a
    /// layer.
    KWVector3<double> getPosition(const CMTime& time) const;
    void setPosition(const CMTime& time, double x, double y, double z);
    /// The path rotation (path layout only; x and y 0 when flattened).
    void getPathRotation(const CMTime& time, double* x, double* y, double* z) const;
    void setPathRotation(const CMTime& time, double x, double y, double z);
    /// The style's all-caps flag at time zero (false without a style run).
    bool isAllCapsEnabled() const;
    /// (0, 40 cos i, 40 sin i).
    static void getPathPosition(KWVector3<double>& out, std::uint32_t i);

    // --- Transforms ---------------------------------------------------------------------------
    //
    // The glyph-to-layer matrix (y up, applied to column vectors, composed
    // by right multiplication): position, pivot, sequence position, path
    // rotation, rotation, slant, sequence scale, back from the pivot, scale,
    // then the layer's own transform unless the render state is local only.

    void getTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderParams& params, bool withFormatScale,
                            bool withScrollPositions, double offsetX, double offsetY,
                            const KWMatrix44Tmpl<double>* parent) const;
    /// The inverse of getTransformMatrix(m, params, withFormatScale, true,
    /// 0, 0, none), built step by step from the inverse of each step.
    void getInvTransformMatrix(KWMatrix44Tmpl<double>& m, const QVRenderParams& params, bool withFormatScale) const;
    /// The glyph's scale: the format and margin scale, all caps, the
    /// sequence scale; with `withPixelScale` also (x and y) the glyph's
    /// scale matrix for the state and an explicit (host's) pixel transform,
    /// with `withDropShadowScale` and `withGlowScale` the drop shadow's and
    /// the glow's scales with their sequence parts.
    void getScale(const QVRenderParams& params, double& sx, double& sy, double& sz, bool withSequence,
                  bool withFormatScale, bool withPixelScale = false, bool withDropShadowScale = false,
                  bool withGlowScale = false) const;
    void getRotation(const CMTime& time, double* rx, double* ry, double* rz, bool withSequence) const;
    /// The point of glyph space the glyph turns, slants and scales about, by
    /// the layer's anchor point (glyph, word, line, all) and anchor position
    /// (0 baseline, 1 centre, 2 typographic centre, 3 top, 4 left, 5 right),
    /// plus the anchor point position.
    void getPivot(double* px, double* py, double* pz, const CMTime& time) const;
    /// The font glyph's own pivot, and z the glyph's front face; (0, 0, 0)
    /// when the font cannot be found.
    void getUnscaledPivot(double* px, double* py, double* pz, const CMTime& time);
    /// The matrix with explicit sequence position, rotation and scale in
    /// place of the sequence channels' (previews of sequence values): the
    /// ticker and pan positions always apply, the rotation adds to the
    /// glyph's own in every layout, the sequence position applies unless in
    /// scroll layout, no line origin.
    void getTransformMatrixWithSequenceValues(KWMatrix44Tmpl<double>& m, const QVRenderParams& params,
                                              bool withFormatScale, double posX, double posY, double posZ,
                                              double rotX, double rotY, double rotZ, double scaleX, double scaleY,
                                              double scaleZ) const;
    /// The matrix from the glyph's line position (plus the baseline and
    /// the offsets) with an explicit scale (times the all-caps size) and
    /// rotation in place of the glyph's own, for controls that preview an
    /// edit; the sequence slant and scale apply.
    KWMatrix44Tmpl<double> getTransformWithParams(QVRenderParams& params, double scaleX, double scaleY,
                                                  double scaleZ, double offsetX, double offsetY, double offsetZ,
                                                  double rotX, double rotY, double rotZ) const;
    /// The font glyph's advance, times the format and margin scale in x
    /// where scale affects layout; 0 when the font cannot be found.
    double getAdvanceWidth(const CMTime& time);
    /// The metrics at size of the style's own font (not a substitute); 0,
    /// or the zero rectangle, when the style's face has no font.
    double getCapHeight(double size) const;
    double getXHeight(double size) const;
    KWRect<double> getBoundingRectForGlyph(double size);
    /// The turn that makes the glyph face the camera of params, when the
    /// layer faces the camera and is not flattened; false otherwise. With
    /// mirrorRule, a mirrored scene camera (negative y scale) is looked
    /// through unmirrored.
    bool getFaceCameraMatrix(KWMatrix44Tmpl<double>& f, const QVRenderParams& params, bool mirrorRule) const;
    /// The shear factor of a slant in degrees: the angle brought into
    /// [0, π) (a − π·floor(a/π)), held at 89.7 degrees within 0.3 degrees of
    /// a right angle; 0 for a slant that is not finite.
    static double slantShearFactor(double degrees);

    /// The depth of the glyph's extrusion at the time: its style's depth,
    /// plus what a sequence behaviour adds for this glyph through the
    /// layer's "Text Sequence Channel 3D Extrusion" when that is enabled.
    /// Reads only: render threads call it for glyphs in parallel. 0 without
    /// a style run, a style or a layer.
    double getExtrusionDepth(const CMTime& time) const;

    // --- Attribute parameters and visibility ----------------------------------------------------
    //
    // Attribute indices: 0 face, 1 outline, 2 glow, 3 drop shadow, 4 the
    // glyph's typographic box, 5 every attribute together. Each parameter
    // is the style's value (while its attribute folder is enabled) combined
    // with the per-glyph value of the layer's sequence channel for it,
    // evaluated at the glyph's character index.

    static constexpr unsigned kNumStyles = 4;

    void getFaceBlur(const CMTime& time, double* x, double* y) const;
    void getOutlineBlur(const CMTime& time, double* x, double* y) const;
    /// The style's width (folder enabled, or an outline four-corner sequence
    /// active) plus the sequence width as a whole number.
    double getOutlineWidth(const CMTime& time) const;
    void getGlowBlur(const CMTime& time, double* x, double* y) const;
    void getGlowOffset(const CMTime& time, double& x, double& y, bool withSequence) const;
    void getGlowScale(const CMTime& time, double& x, double& y, bool withSequence) const;
    void getDropShadowBlur(const CMTime& time, double* x, double* y) const;
    void getDropShadowScale(const CMTime& time, double& x, double& y, bool withSequence) const;
    double getDropShadowDistance(const CMTime& time, bool withSequence) const;
    /// Radians.
    double getDropShadowAngle(const CMTime& time, bool withSequence) const;

    /// Whether the attribute takes part in bounds and pinning.
    bool isAttributeEnabled(unsigned attribute, const CMTime& time) const;
    bool isFaceEnabled(const CMTime& time) const;
    bool isOutlineEnabled(const CMTime& time) const;
    bool isGlowEnabled(const CMTime& time) const;
    bool isFaceVisible(const CMTime& time) const;
    /// Colour (working space, alpha the effective opacity) and width are
    /// written when asked for.
    bool isOutlineVisible(const CMTime& time, KWColor* color = nullptr, double* width = nullptr) const;
    bool isGlowVisible(const CMTime& time, KWColor* color = nullptr, double* blurX = nullptr,
                       double* blurY = nullptr) const;
    bool isDropShadowVisible(const CMTime& time, KWColor* color = nullptr) const;
    /// The attribute's colour at the time with its effective opacity (the
    /// style's, the sequence's, the glyph's and the layer's multiplied) as
    /// alpha; the double is not read.
    void getOutlineColor(const CMTime& time, double unused, KWColor& color) const;
    void getGlowColor(const CMTime& time, double unused, KWColor& color) const;
    void getDropShadowColor(const CMTime& time, double unused, KWColor& color) const;
    /// The face colour at the time with getFaceOpacity as alpha (white for
    /// a gradient or texture fill, whose image carries coverage only).
    void getFaceColor(const CMTime& time, double unused, KWColor& color) const;
    /// The same in out's working space (out keeps its space): the style's
    /// "Text Face Color" read at the time, then the six-argument form.
    void getFaceColor(const CMTime& time, double unused, KWWorkingColor& out) const;
    /// The face colour from a style colour already read, in out's working
    /// space under the two colour-space identifiers (out's and faceColor's);
    /// scrolling and crawling layers (layout methods 3 and 4) convert through
    /// the layer's conversion cache, others directly.
    void getFaceColor(const CMTime& time, double unused, KWWorkingColor& out, const KWColor& faceColor,
                      KWColorSpaceCache::ID workingID, KWColorSpaceCache::ID colorID) const;
    /// The outline's, glow's and drop shadow's colours converted into out's
    /// working space (out left alone without a style).
    void getOutlineColor(const CMTime& time, double unused, KWWorkingColor& out) const;
    void getGlowColor(const CMTime& time, double unused, KWWorkingColor& out) const;
    void getDropShadowColor(const CMTime& time, double unused, KWWorkingColor& out) const;
    /// The glyph's opacity × the style's face opacity (while "Text Face" is
    /// enabled) × the sequence opacities × the layer's "Text Face Opacity".
    double getFaceOpacity(const CMTime& time) const;
    /// isFaceVisible, and with a colour asked for, the face colour written
    /// and its alpha not (nearly) 0.
    bool isFaceVisible(const CMTime& time, KWColor* color) const;
    /// The same with the colour in color's working space, from the style's
    /// face colour already read (see the six-argument getFaceColor).
    bool isFaceVisible(const CMTime& time, KWWorkingColor* color, const KWColor& faceColor,
                       KWColorSpaceCache::ID workingID, KWColorSpaceCache::ID colorID) const;
    void getGlowRadius(const CMTime& time, double& out) const;
    /// The style's drop-shadow folder enabled, or a sequence behaviour
    /// switching it on (old-style ones do not).
    bool isDropShadowEnabled(const CMTime& time) const;
    /// A colour-filled attribute whose colour has keys or is driven by a
    /// behaviour.
    bool isColorAnimated(int attribute) const;
    bool isDropShadowFixedSource(const CMTime& time) const;
    /// The colour in out's working space, through the layer's colour
    /// conversion cache under the two colour-space identifiers (a hit takes
    /// the stored conversion, a miss converts and stores it), with the
    /// colour's own alpha. Without a layer it converts.
    void setWorkingColor(KWWorkingColor& out, const KWColor& color, KWColorSpaceCache::ID workingID,
                         KWColorSpaceCache::ID colorID) const;
    /// The face is filled with a solid colour.
    bool getSolidFilled() const;
    /// The width and depth of the front (side 0) or back (side 1) bevel;
    /// 0 and 0 without one.
    void getBevelSize(double* width, double* depth, int side, const CMTime& time) const;

    // --- Lighting ---------------------------------------------------------------------------------

    /// Sets up a glyph geode's lighting after its layer's: when the geode
    /// needs lights (or lights reach a lit layer) its light filter gets the
    /// product of its own map and the geode's matrix as world map (flat
    /// planes made invertible), the geode is lit, the shadow scale is the
    /// layer's, and a geode that receives or casts shadows gets the
    /// attribute's image bounds (a receiver also the world map as its
    /// shadow matrix, a caster filtering at text quality 6).
    void buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params, unsigned attribute);

    // --- Four-corner pinning ---------------------------------------------------------------------
    //
    // Each attribute (0 face, 1 outline, 2 glow, 3 drop shadow; 4 the
    // typographic box and higher values take the face's channels) may be
    // pinned by its four corners (0 bottom left, 1 bottom right, 2 top right,
    // 3 top left): the style's four-corner channel and, per glyph, the
    // layer's sequence channel move each corner of the attribute's box, and
    // the attribute is drawn through the homography that takes the box onto
    // the moved corners. Canvas handles: 1 top left, 2 top edge, 3 top right,
    // 4 right edge, 5 bottom right, 6 bottom edge, 7 bottom left, 8 left edge.

    /// Whether the outline, glow or drop shadow follows the face's corners.
    bool isAttributeLinkedToFace(unsigned attribute) const;
    /// The pinned corners in glyph space: the attribute's box (image bounds
    /// of the attribute with the transform flag, no format scale, the
    /// own-values flag and the four doubles) plus the style's corner offsets
    /// (scaled by the glow or drop-shadow scale with the transform flag) plus
    /// the sequence offsets at the glyph's index (with own values).
    void getFourCornerPointsInObjectSpaceForAttribute(const QVRenderState& state, KWVector2<double> corners[4],
                                                      unsigned attribute, bool withTransform, bool ownValues,
                                                      double offsetX = 0.0, double offsetY = 0.0,
                                                      double scaleX = 0.0, double scaleY = 0.0);
    /// The pinning matrix of the attribute (the face's for a linked one):
    /// the identity in scroll and crawl layers and when every offset is 0,
    /// else the homography of the attribute's box onto its pinned corners.
    /// False when the corners are degenerate (out is the identity then).
    bool getFourCornerMatrixForAttribute(KWMatrix44Tmpl<double>* out, const QVRenderState& state, unsigned attribute);
    /// Attribute 5: rect united with the pinned bounds of each enabled
    /// attribute 0 to 3; any other attribute: rect becomes that attribute's
    /// pinned bounds.
    void getImageBoundsWithFourCornerPinning(const QVRenderState& state, KWRect<double>& rect, unsigned attribute);
    /// The pinned corners through the glyph transform, at the front face.
    void getTransformedImageCornersWithFourCornerPinning(const QVRenderParams& params, KWVector3<double> quad[4],
                                                         unsigned attribute, bool withScrollPositions,
                                                         double offsetX, double offsetY,
                                                         const KWMatrix44Tmpl<double>* parent);
    /// The typographic box pinned by the face's matrix (a line feed is never
    /// pinned) through the glyph transform.
    void getTransformedAndFourCornerPinnedTypographicCorners(const QVRenderParams& params, KWVector3<double> quad[4]);
    /// Drags a corner handle to the pointer: the corner's offset becomes the
    /// pointer's place on the glyph plane less the box corner.
    void setFourCornerWarp(const VxCamera* camera, const QVRenderState& state, double x, double y,
                           unsigned attribute, int handle, QVChannelQuad& quad);
    /// Moves a corner handle by the pointer's delta on the glyph plane.
    void offsetFourCornerWarp(const VxCamera* camera, const QVRenderState& state, double x, double y, double dx,
                              double dy, unsigned attribute, int handle, QVChannelQuad& quad,
                              const KWMatrix44Tmpl<double>* glyphMatrix = nullptr);
    /// Moves an edge handle's two corners by the pointer's delta along the
    /// edge.
    void setFourCornerShear(const VxCamera* camera, const QVRenderState& state, double x, double y, double dx,
                            double dy, unsigned attribute, int handle, QVChannelQuad& quad);

    // --- Corners outside the glyph ----------------------------------------------------------------
    //
    // Corners come in box order: 0 (x, y), 1 (x + w, y), 2 (x + w, y + h),
    // 3 (x, y + h). The 2D forms map through the simple glyph transform
    // T(position) · S(scale) · Ry · Rx · Rz at the state's time (rotation
    // and scale with the sequence values, no format scale) and keep x and y
    // of the result without a perspective divide; the quad forms go through
    // the full glyph transform with the scroll positions.

    /// rect's corners under the simple glyph transform, then matrix when
    /// given.
    void getTransformedImageCorners(const KWRect<double>& rect, const QVRenderState& state, KWVector2<double>* c0,
                                    KWVector2<double>* c1, KWVector2<double>* c2, KWVector2<double>* c3,
                                    const KWMatrix44Tmpl<double>* matrix = nullptr) const;
    /// The corners of the image box with styles (the matrix is not read).
    void getTransformedImageCorners(const QVRenderState& state, KWVector2<double>* c0, KWVector2<double>* c1,
                                    KWVector2<double>* c2, KWVector2<double>* c3,
                                    const KWMatrix44Tmpl<double>* unused = nullptr) const;
    /// The smallest rectangle holding rect's corners as
    /// getTransformedImageCorners maps them.
    void getTransformedBounds(const QVRenderState& state, const KWRect<double>& rect, KWRect<double>& out,
                              const KWMatrix44Tmpl<double>* matrix = nullptr) const;
    /// The typographic box's corners under position and rotation only.
    void getTransformedTypographicCorners(const CMTime& time, KWVector2<double>* c0, KWVector2<double>* c1,
                                          KWVector2<double>* c2, KWVector2<double>* c3) const;
    /// rect's corners (z = 0) through the glyph transform.
    void getTransformedCorners(const KWRect<double>& rect, const QVRenderParams& params,
                               KWVector3<double> quad[4]) const;
    /// The image box through the glyph transform; with margin grown by 10
    /// on every side first.
    void getTransformedImageCorners(const QVRenderParams& params, KWVector3<double> quad[4], bool margin) const;
    void getTransformedImageCornersWithStyles(const QVRenderParams& params, KWVector3<double> quad[4]) const;
    /// The typographic box (unscaled where scale affects layout) through the
    /// glyph transform.
    void getTransformedTypographicCorners(const QVRenderParams& params, KWVector3<double> quad[4]) const;
    /// Whether an edge of the glyph's face quad on the film (pinned, unless
    /// the state leaves the layer's pinning out) crosses or lies in rect. A
    /// rect wholly inside the quad touches no edge and does not hit.
    bool hitCheck(const KWRect<double>& rect, const QVRenderState& state, const VxCamera* camera);

    // --- Bounds -----------------------------------------------------------------------------------

    const KWRect<double>& getTypographicBounds() const { return typographicBounds; }
    /// The typographic box in layout units: where the layer's scale takes part
    /// in its layout, divided by the style's scale at time and the layer's
    /// margin scales (the glyph's matrix applies them again); as it stands
    /// otherwise, or when a scale is zero.
    KWRect<double> getUnscaledTypographicBounds(const CMTime& time) const;
    /// The outline's box, grown by the extrusion weight in a 3D layer.
    KWRect<double> getScaledImageBounds(const QVRenderState& state) const;
    /// The image box in layout units (unscaled where scale affects layout).
    KWRect<double> getImageBounds(const QVRenderState& state) const;
    void getInitialImageBounds(KWRect<double>* out) const;
    KWRect<double> getTextureBounds(const QVRenderParams& params, bool outline, double outlineWidth,
                                    KWMatrix44Tmpl<double>& matrix, bool uniformScale, bool rgba);
    void getFacePositionsInLocalSpace(const CMTime& time, double* front, double* back) const;
    void getBoundingVolumeForOSC(KWBox<double>& box, const CMTime& time) const;
    void getBoundingTypographicVolume(KWBox<double>& box, const CMTime& time) const;
    void getBoundingImageVolume(KWBox<double>& box, const CMTime& time) const;
    void getBoundingImageAndTypographicVolume(KWBox<double>& image, KWBox<double>& typographic,
                                              const CMTime& time) const;
    void getImageBoundsOfAttribute(KWRect<double>* out, const QVRenderState& state, unsigned attribute,
                                   bool withAttributeTransform, bool withFormatScale, bool ownValues,
                                   double offsetX, double offsetY, double scaleX, double scaleY);
    void getImageBoundsWithStyles(KWRect<double>* out, const QVRenderState& state) const;
    void getTransformedImageBoundsWithStyles(KWRect<double>& out, const QVRenderParams& params,
                                             const KWMatrix44Tmpl<double>* unused);
    void getTransformedImageBoundsWithStylesInDocSpace(KWRect<double>& out, const QVRenderState& state,
                                                       const KWMatrix44Tmpl<double>* unused);

    // --- Glyph requests, projection and clipping ------------------------------------------------

    /// The font glyph for the glyph ID and character (cached until the glyph
    /// or its font changes), or null; fills the request's size and face ID.
    /// Holds the layer's lock.
    TXTextureGlyph* syncGlyph(const CMTime& time, TXGlyphRequest* request);
    TXCoreTextGlyph* getSystemGlyph(const CMTime& time, TXGlyphRequest* request);
    /// A request for a render, with the on-screen scale of the glyph under
    /// screen when that is not the identity.
    TXGlyphRequest buildGlyphRequest(const QVRenderParams& params, bool outline, double outlineWidth,
                                     const KWMatrix44Tmpl<double>& screen);
    /// The largest local scale of m over the image (clipped to what m maps
    /// into clip when clip is not empty).
    static void computeScaleFactors(const QVRenderParams& params, const KWRect<double>& image,
                                    const KWMatrix44Tmpl<double>& m, const KWRect<double>& clip, double* sx,
                                    double* sy);
    static void computeScaleFactors(const QVRenderParams& params, const VxImagePolygon& polygon,
                                    const KWMatrix44Tmpl<double>& m, const KWRect<double>& clip, double* sx,
                                    double* sy);
    /// Whether the curve shader may draw the glyph.
    bool useCurveShader();
    virtual KWMatrix44Tmpl<double> getEyeMatrix(QVRenderParams& params) const;
    virtual KWRay3<double> computeRay(const KWVector3<double>& point, const VxCamera* camera,
                                      const QVRenderState& state, KWMatrix44Tmpl<double>* local) const;
    bool projectPointToObject(const VxCamera* camera, double* x, double* y, double* z, const QVRenderState& state,
                              KWMatrix44Tmpl<double>* local) const;
    virtual void calcTranslationRelativeToCamera(const KWVector3<double>& from, const KWVector3<double>& to,
                                                 const VxCamera* camera, const QVRenderState& state,
                                                 KWVector3<double>* out) const;
    virtual void calcTranslationRelativeToObject(const KWVector3<double>& from, const KWVector3<double>& to,
                                                 const VxCamera* camera, const QVRenderState& state,
                                                 KWVector3<double>* out) const;
    /// Cuts the closed outline's edges at the camera's near plane; segments
    /// receives 2 × count points.
    void clipOutline(const VxCamera* camera, const QVRenderState& state, const KWVector2<double>* points, int count,
                     KWVector2<double>* segments, std::vector<bool>& keep) const;
    void clipPoints(const VxCamera* camera, const QVRenderState& state,
                    const std::vector<KWVector3<double>>& points, std::vector<bool>& keep) const;

    // --- Glyph images ----------------------------------------------------------------------------

    /// The glyph's image for a render: at the scale transform needs (over
    /// the glyph's image box), one alpha channel, or premultiplied RGBA when
    /// rendering on the processor. transform becomes the scale the image was
    /// drawn at (it may be smaller than asked for a huge glyph) and rect the
    /// image's rectangle in those pixels relative to the glyph origin. Empty
    /// when the glyph has no font or the transform squashes it below 1e-7.
    std::shared_ptr<KWBitmap> getBitmap(const QVRenderParams& params, bool outline, double outlineWidth,
                                        KWMatrix44Tmpl<double>& transform, KWRect<double>& rect, bool& unused);
    /// The same image as a rectangle texture of the calling thread's GL
    /// context (alpha, or RGBA in the working space for an emoji), backed by
    /// its bitmap and kept in the render cache by the params' virtual screen
    /// and the request's key, so a glyph drawn again is not uploaded again;
    /// empty without a context or an image. The context argument is not
    /// read.
    std::shared_ptr<RSTexture> getTexture(const QVRenderParams& params, bool outline, double outlineWidth,
                                          KWMatrix44Tmpl<double>& transform, KWRect<double>& rect, bool& flag,
                                          void* context);
    /// The glyph's image for a render with the given kind of pixels.
    std::shared_ptr<KWBitmap> drawImage(const QVRenderParams& params, bool outline, double outlineWidth,
                                        KWMatrix44Tmpl<double>& transform, KWRect<double>& rect, bool rgba);
    /// What getBitmap, getTexture and drawImage share: the request for the
    /// params (synchronised, scaled by transform over the image box, which
    /// becomes the scale drawn at) handed to draw with the glyph object;
    /// draw is not called without a glyph object or for a squashed scale.
    void sizeAndDraw(const QVRenderParams& params, bool outline, double outlineWidth,
                     KWMatrix44Tmpl<double>& transform, bool rgba,
                     const std::function<void(TXCoreTextGlyph&, const TXGlyphRequest&)>& draw);
    /// The image of one stored mipmap level.
    std::shared_ptr<KWBitmap> getBitmap(const TXSyncedGlyphRequest& level);
    /// The mipmap chain for transform: level 0 at its scale, each further
    /// level half as large, ending before the first level below the
    /// sampling scale (plus 1 for strokes) in both directions. The map is
    /// not used.
    void getMipmap(const QVRenderParams& params, const KWMatrix44Tmpl<double>& transform,
                   KWMatrix44Tmpl<double>* levelZeroTransform, KWRect<double>* levelZeroRect,
                   std::map<int, std::shared_ptr<KWBitmap>>* unused, bool outline, double outlineWidth,
                   std::vector<std::pair<KWRect<int>, TXSyncedGlyphRequest>>* levels);
    /// The scale the glyph would be drawn at for transform, measured over
    /// the part of its image box that transform maps into clip (grown by
    /// twice growX and growY on every side when nothing is left).
    KWMatrix33Tmpl<double> getRenderedGlyphTransform(const QVRenderParams& params,
                                                     const KWMatrix44Tmpl<double>& transform,
                                                     const KWRect<double>& clip, double growX, double growY);
    void getRenderedGlyphScale(const QVRenderParams& params, const KWMatrix44Tmpl<double>& transform,
                               const KWRect<double>& clip, double growX, double growY, double* scaleX,
                               double* scaleY);
    /// The layer's scale seen in the glyph's frame turned by its rotation
    /// about z: diag(cos²θ·sx + sin²θ·sy, sin²θ·sx + cos²θ·sy, 1).
    void getScaleMatrix(KWMatrix33Tmpl<double>* out, const QVRenderState& state) const;
    /// getScale's first steps (format and margins, all caps, sequence),
    /// under the layer's lock taken by the caller.
    void getGlyphScale(const QVRenderParams& params, double& sx, double& sy, double& sz, bool withSequence,
                       bool withFormatScale) const;
    bool getIsEmoji() const { return isEmoji; }
    /// Not a combining mark: the glyph's character is its base character.
    bool isBaseCharacter() const;

    // --- Cache keys of glyph images --------------------------------------------------------------
    //
    // Each key is a 128-bit hash of everything that changes the image's
    // pixels, written with its type into a hash stream; two keys differ
    // exactly when one of those inputs does.

    /// The parts of a texture key every attribute shares, written into the
    /// caller's stream; sx, sy return the scale used (untouched at text
    /// quality 6, where the key has no scale).
    void getCommonTextureCacheHash(const std::shared_ptr<KWHashWriteStream>& stream, const QVRenderParams& params,
                                   double& sx, double& sy);
    /// One mipmap serves every scale and character of a glyph: its key has
    /// neither. strokeOutline and strokeWidth are the glyph render's.
    KWHash128 getMipmapCacheHash(const QVRenderParams& params, bool strokeOutline, double strokeWidth);
    KWHash128 getTextureCacheHashForAttribute(const QVRenderParams& params, unsigned attribute, double& sx,
                                              double& sy, bool includeColor);
    /// The scale an attribute's image is drawn at for a pixel transform,
    /// and a key of it (rect: the image rectangle where the attribute has
    /// one to give).
    KWHash128 getScaleAndHashForPixelTransform(const QVRenderParams& params, double& sx, double& sy,
                                               const KWMatrix44Tmpl<double>* pixelTransform, unsigned attribute,
                                               KWRect<int>& rect);
    KWHash128 getCacheHash(const QVRenderParams& params);
    KWHash128 getCacheHashForOutline(const QVRenderParams& params);
    KWHash128 getCacheHashForGlow(const QVRenderParams& params);
    KWHash128 getCacheHashForDropShadow(const QVRenderParams& params);
    KWHash128 getCacheHashForOutlineBlur(const QVRenderParams& params);
    KWHash128 getCacheHashForDropShadowBlur(const QVRenderParams& params);
    KWHash128 getCacheHashForFaceBlur(const QVRenderParams& params);

    bool isDiacritical = false;
    bool isWhiteSpace = false;
    bool isLowSurrogate = false;
    TXComposedCharacter composedCharacter;
    std::uint16_t uniChar = 0;
    KWString characters;
    std::uint16_t glyphID = 0;
    bool hasGlyph = false;
    double lineOrigin[2] = {0.0, 0.0};
    KWVector3<double> basePosition;
    KWVector3<double> linePosition;
    KWVector3<double> simulationRotation;
    double alignmentOffset[2] = {0.0, 0.0};
    double advance = 0.0;
    TXTextStyleRun* styleRun = nullptr;
    TXTextureGlyph* glyph = nullptr;
    bool glyphDirty = true;
    std::uint32_t index = 0;
    KWRect<double> glyphBounds{0, 0, -1, -1};
    KWRect<double> typographicBounds{0, 0, -1, -1};
    std::uint32_t substituteFontID = 0;
    std::shared_ptr<QVFontFace> substituteFace;
    TXTextLayout* layout = nullptr;
    double opacity = 1.0;
    /// The glyph's type-on visibility in [0, 1], set before each render.
    double typeOnFactor = 1.0;
    /// The opacity factor every attribute of the glyph is drawn with at the
    /// time: its opacity times its type-on visibility at that time.
    double getOpacityFactor(const CMTime& time) const;
    /// The mipmap sampling scale of glyph rendering.
    double minMipmapSize = 2.0;
    bool isEmoji = false;
    bool isLowercase = false;
    double layoutRealPos = 0.0;
    std::uint32_t charIndex = 0;
    std::uint32_t charCount = 0;
    bool isValid = true;
    /// Whether rendering draws the glyph.
    bool visible = true;
    /// The PostScript name of the face the glyph comes from when it is not
    /// its style's font (empty otherwise).
    KWString substituteFontName;
};

struct RBMD5;

/// The key as the host's frame digest: the key's four words in order
/// (w0 … w3) become the digest's words 0 … 3, lowest first.
TX_EXPORT void KWHash128ToRBMD5(const KWHash128& hash, RBMD5& md5);
