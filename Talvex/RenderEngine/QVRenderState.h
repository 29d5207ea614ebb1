#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/TalvexFwd.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPixelFormat.h>
#include <kernwell/KWVector2.h>

#include <cstdint>
#include <set>

class VxCamera;

/// The small value that travels with every evaluation of a scene node
/// (bounds, transforms, hit tests) and opens every set of render parameters:
/// the time, the resolution scale, the pixel aspect ratio, the parts of a
/// transform to apply and a handful of switches. A plain copyable value; it
/// takes no locks.
class QV_EXPORT QVRenderState {
public:
    /// Which parts of a node's transform apply: 14 bits in a 16-bit word,
    /// 0x3fff for everything. Parts whose bits are clear count as 0 (scale
    /// as 1).
    class QV_EXPORT TransformSet {
    public:
        static constexpr std::uint16_t kPivot = 0x0007;
        static constexpr std::uint16_t kRotation = 0x0038;
        static constexpr std::uint16_t kScale = 0x01c0;
        static constexpr std::uint16_t kShear = 0x0600;
        static constexpr std::uint16_t kTranslation = 0x3800;
        static constexpr std::uint16_t kAll = 0x3fff;

        constexpr TransformSet() = default;
        constexpr explicit TransformSet(std::uint16_t bits) : _bits(bits) {}

        /// Sets or clears the three (shear: two) bits of each part.
        void pivot(bool on) { set(kPivot, on); }
        void rotation(bool on) { set(kRotation, on); }
        void scale(bool on) { set(kScale, on); }
        void shear(bool on) { set(kShear, on); }
        void translation(bool on) { set(kTranslation, on); }

        std::uint16_t bits() const { return _bits; }
        void setBits(std::uint16_t bits) { _bits = bits; }
        bool isAll() const { return (_bits & kAll) == kAll; }
        bool operator==(const TransformSet& other) const { return _bits == other._bits; }

    private:
        void set(std::uint16_t mask, bool on) { _bits = on ? (_bits | mask) : (_bits & ~mask); }

        std::uint16_t _bits = kAll;
    };

    QVRenderState();
    explicit QVRenderState(const CMTime& t);
    QVRenderState(const QVRenderState&) = default;
    QVRenderState& operator=(const QVRenderState&) = default;

    /// Sets eyeMatrix to the camera's local-to-world matrix, moved to the
    /// focal point along the view axis for a viewpoint camera and scaled by
    /// the camera's scale, and sets eyeMatrixSet.
    void setEyeMatrix(const VxCamera* camera);

    // Accessors of the fields below, by the names the transform code uses.
    const CMTime& getTime() const { return time; }
    void setTime(const CMTime& t) { time = t; }
    double getPixelAspectRatio() const { return pixelAspectRatio; }
    void setPixelAspectRatio(double ratio) { pixelAspectRatio = ratio; }
    bool getLocalOnly() const { return localTransformOnly != 0; }
    void setLocalOnly(bool on) { localTransformOnly = on ? 1 : 0; }
    const QVTransformNode* getLocalOriginNode() const { return ownSpaceNode; }
    void setLocalOriginNode(const QVTransformNode* node) { ownSpaceNode = node; }
    bool getIncludeFlattenTransform() const { return applyFlattenTransform; }
    void setIncludeFlattenTransform(bool on) { applyFlattenTransform = on; }
    bool getIgnorePixelAspect() const { return ignorePixelAspectRatio; }
    void setIgnorePixelAspect(bool on) { ignorePixelAspectRatio = on; }
    bool getFourCorner() const { return applyFourCornerPin; }
    void setFourCorner(bool on) { applyFourCornerPin = on; }
    std::uint32_t getComponentMask() const { return transformSet.bits(); }
    void setComponentMask(std::uint32_t mask) { transformSet.setBits(static_cast<std::uint16_t>(mask & 0xffff)); }
    bool get360() const { return fullViewRender; }
    void set360(bool on) { fullViewRender = on; }
    /// The intermediate pixel format of the request (8-bit ARGB unless set).
    KWPixelFormat getPixelFormat() const { return KWPixelFormat(_renderFormat); }
    void setPixelFormat(KWPixelFormat::ChannelOrder order) { _renderFormat = order; }
    const KWVector2<double>& getResolution() const { return resolution; }
    void setResolution(const KWVector2<double>& r) { resolution = r; }
    const TransformSet& getTransformSet() const { return transformSet; }
    void setTransformSet(const TransformSet& set) { transformSet = set; }
    bool getUseNodeBounds() const { return useNodeBounds; }
    void setUseNodeBounds(bool on) { useNodeBounds = on; }
    QVGroup* getFlattenGroup() const { return flattenGroup; }
    void setFlattenGroup(QVGroup* group) { flattenGroup = group; }
    bool getIgnoreBehaviors() const { return ignoreBehaviors; }
    void setIgnoreBehaviors(bool on) { ignoreBehaviors = on; }
    std::uint32_t getBoundsMode() const { return boundsMode; }
    bool getUseParagraphBox() const { return boundsOption; }
    void setUseParagraphBox(bool on) { boundsOption = on; }
    bool getIgnoreCachedBounds() const { return ignoreCachedBounds; }
    void setIgnoreCachedBounds(bool on) { ignoreCachedBounds = on; }
    void setBoundsMode(std::uint32_t mode) { boundsMode = mode; }
    std::uint32_t getModeWord() const { return modeWord; }
    void setModeWord(std::uint32_t mode) { modeWord = mode; }
    bool getIncludeTransparentInBounds() const { return includeTransparentInBounds; }
    void setIncludeTransparentInBounds(bool on) { includeTransparentInBounds = on; }
    bool getIncludeTransparentInLocalVolume() const { return includeTransparentInLocalVolume; }
    void setIncludeTransparentInLocalVolume(bool on) { includeTransparentInLocalVolume = on; }

    /// The time being rendered or evaluated.
    CMTime time = kCMTimeZero;
    /// The effective resolution scale of the request.
    KWVector2<double> resolution{1.0, 1.0};
    /// Pixel aspect ratio of the output; transform nodes divide their own by
    /// it.
    double pixelAspectRatio = 1.0;
    /// When set, a transform node's matrix stops after its own transform (and
    /// four-corner pin): its parents are not applied.
    std::uint32_t localTransformOnly = 0;
    /// The node rendered in its own space: its transform is the identity
    /// (corrected only for pixel aspect), and hit checks ignore it.
    const QVTransformNode* ownSpaceNode = nullptr;
    bool eyeMatrixSet = false;
    /// Camera-to-world matrix of the render camera (setEyeMatrix).
    KWMatrix44Tmpl<double> eyeMatrix;
    /// When set, groups apply their flatten transform.
    bool applyFlattenTransform = true;
    /// When set, transform nodes neither read their parent's pixel aspect
    /// ratio nor correct their own.
    bool ignorePixelAspectRatio = false;
    /// When set, a single render node is framed by its own bounds.
    bool useNodeBounds = false;
    /// When set, channels are evaluated without their behaviours (the
    /// align-to behaviour measures its source and target this way when asked
    /// to).
    bool ignoreBehaviors = false;
    /// Bounds and volumes cached on the object are computed again.
    bool ignoreCachedBounds = false;
    bool stateFlag3 = false;
    /// Set by thumbnail and preview renders (lists, timeline, drag images,
    /// the canvas's inset preview): audio nodes then give no picture.
    bool _isPreview = false;
    /// Set by the canvas's inset preview (a scene seen through another
    /// camera in a corner of a canvas view).
    bool _isInsetView = false;
    std::uint64_t reserved64 = 0;
    /// Intermediate pixel format of the request (3, 8-bit ARGB, unless the
    /// rendering technology's bit depth asks for another).
    KWPixelFormat::ChannelOrder _renderFormat = KWPixelFormat::kARGB8;
    /// When set, a transform node's matrix is right-multiplied by its
    /// four-corner-pin matrix.
    bool applyFourCornerPin = false;
    /// The element whose four-corner pinning is left out for this query
    /// (null normally): asked about itself, it answers unpinned.
    const QVElement* unpinnedElement = nullptr;
    /// When set, the render and the fit-bounds search are restricted to this
    /// group, which then reports itself flattened.
    QVGroup* flattenGroup = nullptr;
    bool includeCropInBounds = true;
    bool includeFourCornerInBounds = true;
    /// A paragraph text layer reports its paragraph box as its bounds
    /// rather than its glyphs.
    bool boundsOption = true;
    bool stateFlag4 = false;
    bool stateFlag5 = false;
    bool stateFlag6 = false;
    /// When set, a group's local volume counts only children active at time.
    bool activeOnlyInLocalVolume = false;
    /// When set, a group's bounds rectangles count its fully transparent
    /// members too (normally a member of opacity 0 adds nothing to them).
    bool includeTransparentInBounds = false;
    /// When set, a group's local volume counts its fully transparent members
    /// too. The volume already counts every member whatever its opacity; the
    /// switch is carried so that a query asking for both gets both.
    bool includeTransparentInLocalVolume = false;
    /// The request renders the full 3D view (equirectangular, 360).
    bool fullViewRender = false;
    /// Which bounds an element reports for this state: 3 the ordinary
    /// (image) bounds; text reads 0 typographic, 1 cap height, 2 x-height,
    /// 4 the ascent and 5 the descent part of the typographic box, 6 cap
    /// height (the align-to behaviour picks one per alignment).
    std::uint32_t boundsMode = 3;
    TransformSet transformSet;
    /// When present, the identifier of every node in it joins the parameters'
    /// hash.
    const std::set<QVSceneNode*>* nodeSet = nullptr;
    /// A mode word carried and copied with the state; 0 by default. The
    /// snap lines of a text layer ask for its selection bounds with it set
    /// to 1. No transform, bounds or render query reads it: it leaves the
    /// transform set (all parts) alone.
    std::uint32_t modeWord = 0;
};
