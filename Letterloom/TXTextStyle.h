#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXFontChannelOwner.h>

#include <Talvex/Channels/QVChannelGradientWithAngle.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/CompositorObject/QVStyle.h>

#include <cmtime/CMTime.h>
#include <kernwell/KWMutex.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWUUID.h>

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QV3DExtrusionProperties;
class QVChannel2D;
class QVChannelAngle;
class QVChannelBool;
class QVChannelColorNoAlpha;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelImageWithOptions;
class QVChannelPercent;
class QVChannelPosition;
class QVChannelPosition3D;
class QVChannelQuad;
class QVChannelRotation3D;
class QVChannelScale;
class QVChannelScale3D;
class QVFontFace;
class QVFontFamily;
class QVGradient1D;
class QVGradientGroupShader;
class QVSceneNode;
class TXChannelFont;
class TXCollectionEnum;
class TXTextLayout;
struct FLFrameRequest;
class RBMediaRefChannel;
class RBPrerollSync;
class RBScheduleToken;
class QVRenderParams;
class VxImageSource;

/// The project-file vocabulary of a text style's own elements ("font",
/// "copyFlags", "previewWidth", "previewHeight", "presetName" and the
/// attributes of "material").
TX_EXPORT extern const KWScope TXStyleScope[];

/// A character style of a text layer: every per-character attribute as an
/// animatable channel. Format (font, size, spacing, baseline, slant, scale,
/// offset, rotation, monospace, all caps), the face, outline, glow and drop
/// shadow folders (each with a colour, gradient or texture fill, opacity,
/// blur and four-corner pin), the 3D extrusion properties and the materials.
///
/// Fills, by attribute index: 0 face, 1 outline, 2 glow, 3 drop shadow; a
/// fill type is 0 colour, 1 gradient, 2 texture.
///
/// Ownership: styles are shared (`std::shared_ptr`) by the text layer's
/// style list, its runs, the style manager and interface code. A style owns
/// its channels, gradient shaders and materials, not its text layer.
///
/// Threads: the model is edited on the main thread. `getFontFace` and
/// `clearCachedFontFace` take `fontMutex` and may run on render threads
/// while the main thread sets the font; the gradient shaders are created
/// under the style's own mutex, and `getGradient` gives each caller the
/// gradient of its own time. Copying, writing and hashing lock the text
/// layer's group lock when the style belongs to a layer.
class TX_EXPORT TXTextStyle : public QVStyle, public TXFontChannelOwner {
public:
    /// 044BEBA5-AD32-11D7-AC9B-000393833F6A.
    static const KWUUID kFactoryID;

    /// Copy flags: which attribute groups copyStyle takes from a source.
    enum : std::uint32_t {
        kCopyFont = 0x0001,
        kCopySize = 0x0002,
        kCopyFormat = 0x000F,
        kCopyFace = 0x0100,
        kCopyOutline = 0x0200,
        kCopyGlow = 0x0400,
        kCopyDropShadow = 0x0800,
        kCopyAttributeFolders = 0x0F00,
        kCopyAll = 0xFFFF,
    };

    /// Attribute indices of the fills.
    enum : int { kFace = 0, kOutline = 1, kGlow = 2, kDropShadow = 3, kNumberOfAttributes = 4 };
    /// Fill types.
    enum : int { kFillColor = 0, kFillGradient = 1, kFillTexture = 2 };

    /// Channel identifiers (unique within their folder).
    enum : std::uint32_t {
        kCollectionID = 48,
        kFormatFamilyID = 1,
        kFormatTypefaceID = 2,
        kFontID = 83,
        kSizeID = 3,
        kSpacingFolderID = 81,
        kKerningID = 5,
        kTrackingID = 79,
        kOldTrackingID = 4,
        kBaselineID = 6,
        kSlantID = 7,
        kScaleID = 8,
        kOffsetID = 9,
        kRotation3DID = 65,
        kRotationID = 10,
        kMonospaceID = 11,
        kAllCapsID = 12,
        kAllCapsSizeID = 13,
        kStylePreviewID = 63,
        kFaceFolderID = 14,
        kDropShadowFolderID = 21,
        kOutlineFolderID = 30,
        kGlowFolderID = 38,
        kExtrusionPropertiesID = 89,
        kV4TrackingID = 79,
        kAdvancedFormattingID = 90,
        // Face.
        kFaceColorSourceID = 15,
        kFaceColorID = 16,
        kFaceGradientID = 17,
        kFaceTextureID = 18,
        kFaceMediaRefID = 85,
        kFaceOpacityID = 19,
        kFaceBlurID = 74,
        kFaceBlurObsoleteID = 20,
        kFaceFourCornerID = 67,
        // Outline.
        kOutlineColorSourceID = 31,
        kOutlineColorID = 32,
        kOutlineGradientID = 33,
        kOutlineTextureID = 34,
        kOutlineMediaRefID = 86,
        kOutlineOpacityID = 35,
        kOutlineBlurID = 76,
        kOutlineBlurObsoleteID = 37,
        kOutlineWidthID = 36,
        kOutlineLayerOrderID = 50,
        kOutlineFourCornerID = 69,
        kOutlineMethodID = 84,
        kLinkOutlineFourCornerID = 72,
        // Glow.
        kGlowColorSourceID = 39,
        kGlowColorID = 40,
        kGlowGradientID = 41,
        kGlowTextureID = 42,
        kGlowMediaRefID = 87,
        kGlowOpacityID = 43,
        kGlowBlurID = 77,
        kGlowBlurObsoleteID = 44,
        kGlowRadiusID = 45,
        kGlowScaleID = 46,
        kGlowOffsetID = 47,
        kGlowLayerOrderID = 51,
        kGlowFourCornerID = 70,
        kLinkGlowFourCornerID = 73,
        // Drop shadow.
        kDropShadowColorSourceID = 22,
        kDropShadowColorID = 23,
        kDropShadowGradientID = 24,
        kDropShadowTextureID = 25,
        kDropShadowMediaRefID = 88,
        kDropShadowOpacityID = 26,
        kDropShadowBlurID = 75,
        kDropShadowBlurObsoleteID = 28,
        kDropShadowScaleID = 49,
        kDropShadowDistanceID = 27,
        kDropShadowAngleID = 29,
        kDropShadowFixedSourceID = 66,
        kDropShadowFourCornerID = 68,
        kLinkDropShadowFourCornerID = 71,
    };

    /// The size maximum when no GL context gives the texture limit.
    static constexpr double kSizeMaximumWithoutContext = 16384.0;

    /// A new style made by the application's factory for the text style
    /// (the factory singleton when no application has it) with `name` and
    /// `id` (0: the next object ID).
    static std::shared_ptr<TXTextStyle> create(const KWString& name, std::uint32_t id);

    /// The whole channel tree with its defaults, the default font and size,
    /// and one layered material, selected.
    TXTextStyle(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// With the factory singleton.
    TXTextStyle(const KWString& name, std::uint32_t id);
    /// A copy held by the source's scene node, copy mode 0.
    TXTextStyle(const TXTextStyle& source);
    /// A copy for `sceneNode`; `copyMode` goes to the base and every material.
    TXTextStyle(const TXTextStyle& source, QVSceneNode* sceneNode, std::uint32_t copyMode);
    /// Deletes the gradient shaders and the materials. A style its text
    /// layer still holds first cancels the pending channel-evaluation jobs
    /// (unless setNoAbort was called), tells the layer's behaviours that it
    /// goes, and (on the main thread of a stand-alone application, in a
    /// scene that is not hosted, for a style that is no preview) posts the
    /// text-edit notification to the scene's document.
    ~TXTextStyle() override;

    /// The style's own shared pointer when shared pointers own it; else a
    /// new copy (an empty pointer for a null object or one that is not a
    /// text style).
    static std::shared_ptr<TXTextStyle> fromObjectManipulator(QVObjectManipulator* object);

    // --- Object ---------------------------------------------------------------------------------

    /// Only text layers take text styles.
    bool canAddToSceneNode(QVSceneNode* node) override;
    void setCopyFlags(std::uint32_t flags) override;
    std::uint32_t getCopyFlags() const { return _copyFlags; }
    QV3DExtrusionProperties* getQV3DExtrusionProperties() override;
    /// From the text layer's sequence channel set: the child at layerIndex of
    /// the material folder at materialIndex; null without a text layer.
    QVChannelBase* getSequenceChannelsForMaterialLayer(int layerIndex, int materialIndex) const override;
    std::uint32_t getIndexOfMaterial(QVMaterialBase* material) override;
    /// The style owns its materials: a material's reset goes on to the text
    /// layer, which resets the material in every style and rebuilds the
    /// sequence channels that follow it. Nothing without a text layer.
    void willResetMaterial(std::uint32_t index) override;
    void doResetMaterial(std::uint32_t index) override;
    void didResetMaterial(std::uint32_t index) override;
    /// Just before a material channel changes: a map transform's "Scale
    /// With Font Size" switch is told the style's size at the time (times
    /// the layer's both-margins scale) to keep the texture's visible size.
    void materialChannelValueWillBeSet(QVChannel* channel, const CMTime& t, bool flag) override;
    /// A material layer is deleted through the text layer (from every
    /// style); any other channel as a style deletes it.
    bool deleteThis(QVChannelBase* channel) override;
    /// A new text layer (owned by the caller) showing "Text Style Preview
    /// Text" for previews of the style; null without the application's text
    /// factories.
    QVSceneNode* getPreviewSceneNode() override;
    /// A behaviour of the style's layer changed its state: when it is a rig
    /// behaviour driving the font channel, the cached face is dropped and
    /// the font made again from the channel. Always true.
    virtual bool behaviorChangedState(QVBehavior* behavior);
    /// Gives a new style its first material: a layered material named by
    /// "Material Default Name", selected.
    void addDefaultMaterial();

    /// Takes the attribute groups the source's copy flags select (see the
    /// flags); the preview flag always. Under the layer's lock.
    void copyStyle(const TXTextStyle& source);

    /// The size at t (the second query argument d) times the layer's
    /// both-margins scale, in single precision; without a layer the size.
    float getSize(const CMTime& t = kCMTimeZero, double d = 0.0) const;
    /// Sets the size at time zero.
    void setSize(double size);
    /// Whether the extrusion is on (the 3D state of the style).
    bool is3D() const;
    void set3D(bool on);
    /// An undo or redo putting back the extrusion folder (the 3D switch)
    /// tells the layer whether its 3D state changed.
    void undoWillReplaceChannel(QVChannelBase& channel) override;
    void undoDidReplaceChannel(QVChannelBase& channel) override;

    bool isPreviewStyle() const { return _isPreviewStyle; }
    void setPreviewStyle(bool preview) { _isPreviewStyle = preview; }
    bool isLoadedFromPreset() const { return _loadedFromPreset; }
    void setLoadedFromPreset(bool loaded) { _loadedFromPreset = loaded; }
    bool isPreset() const { return _loadedFromPreset; }
    void setPreset(bool preset) { _loadedFromPreset = preset; }
    bool isNoAbort() const { return _noAbort; }
    void setNoAbort() { _noAbort = true; }
    std::uint32_t getPreviewWidth() const { return _previewWidth; }
    std::uint32_t getPreviewHeight() const { return _previewHeight; }
    void setPreviewSize(std::uint32_t width, std::uint32_t height);
    const KWString& getPresetName() const { return _presetName; }
    void setPresetName(const KWString& name) { _presetName = name; }

    TXTextLayout* getTextLayer() const { return _textLayer; }
    /// A layer adopting the style sets itself, and clears it before it lets
    /// the style go or is destroyed. A copy starts with its source's layer
    /// but is not adopted until a layer sets it.
    void setTextLayer(TXTextLayout* layer)
    {
        _textLayer = layer;
        _adoptedBy = layer;
    }

    // --- Font -----------------------------------------------------------------------------------

    /// The font channel validates and keeps the name (a name answered through
    /// the stand-in table stays as asked); the face found is applied; with
    /// `updateChannels` the collection, family and typeface menus follow.
    /// A name that resolves to nothing leaves the face as it was.
    void setFont(const KWString& name, bool updateChannels) override;
    void setFont(const KWString& name) { setFont(name, true); }
    /// Applies a resolved face: the face, its font ID, and the cache emptied.
    void setFont(const std::shared_ptr<QVFontFace>& face);
    /// The face of the font channel's font, looked up once and cached under
    /// fontMutex; empty when the lookup fails.
    std::shared_ptr<QVFontFace> getFontFace();
    void clearCachedFontFace() override;
    /// Re-applies the face getFontFace resolves.
    void updateFont();
    /// The validated font name: the kept name, or the default system font
    /// when the font is missing.
    KWString getFontName() const;
    /// The family of the validated name in the catalogue; null for none.
    QVFontFamily* getFontFamily() const;
    bool isMissingFont() const;
    KWString getMissingFontName() const;
    /// The face last applied (empty before one resolved) and its font ID.
    std::shared_ptr<QVFontFace> getAppliedFontFace() const { return _fontFace; }
    std::uint32_t getFontID() const { return _fontID; }

    // --- Fills ----------------------------------------------------------------------------------

    /// At time zero; 0 for an index outside 0 to 3.
    int getFillType(int index) const;
    QVChannelColorNoAlpha* getColorChannel(int index) const;
    QVChannelGradientWithAngle* getGradientChannel(int index) const;
    QVChannelImageWithOptions* getTextureChannel(int index) const;
    /// The attribute's folder (face, outline, glow, drop shadow).
    QVChannelFolder* getAttributeFolder(int index) const;
    /// Whether the texture names an image node of the style's scene.
    bool hasTexture(int index) const;
    bool hasTexture(const QVChannelImageWithOptions& texture) const;
    /// Whether the attribute has a host media reference that points at a
    /// clip of the host; false for an index outside 0 to 3 (and always off
    /// the host, which makes no references).
    bool hasMediaRef(int index) const;
    /// The picture a texture names (its image node's render at the frame
    /// the texture shows at the parameters' time), in the node's own space;
    /// null when it names none, or a node whose texture is being resolved
    /// on this thread already (a texture that shows itself).
    KWPtr<VxImageSource> getTextureVxImageSource(const QVRenderParams& params,
                                                 const QVChannelImageWithOptions* texture) const;
    /// The attribute's gradient shader, made on first request under the
    /// style's mutex; null for an index outside 0 to 3.
    QVGradientGroupShader* getGradientShader(int index);
    /// The attribute's gradient at t, a gradient of the caller's own: frames
    /// rendered at different times never change each other's.
    std::shared_ptr<QVGradient1D> getGradient(int index, const CMTime& t);
    std::shared_ptr<QVGradient1D> getFaceGradient(const CMTime& t) { return getGradient(kFace, t); }
    std::shared_ptr<QVGradient1D> getOutlineGradient(const CMTime& t) { return getGradient(kOutline, t); }
    std::shared_ptr<QVGradient1D> getGlowGradient(const CMTime& t) { return getGradient(kGlow, t); }
    std::shared_ptr<QVGradient1D> getDropShadowGradient(const CMTime& t) { return getGradient(kDropShadow, t); }
    /// Brings the existing shaders of gradient fills up to t (main thread).
    void updateGradient(const CMTime& t);
    // --- Media of texture layers -----------------------------------------------------------

    /// Asks the nodes the textures name (face, drop shadow, outline, glow) to
    /// open their media; false in every case.
    bool openMedia();
    /// Each passes to the node every texture names (face, outline, glow, drop
    /// shadow), with the parameters' time (and for tokens every inner time)
    /// mapped to the texture's frame time; the frame request, rate and sync
    /// go through unchanged. 0 here; a texture naming no node does nothing.
    virtual std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                      RBPrerollSync* sync);
    virtual std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request);
    virtual std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate);
    virtual std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                        FLFrameRequest& request, QVScheduleTokenList* tokens);
    virtual std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                             FLFrameRequest& request);
    virtual std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                        FLFrameRequest& request);
    virtual void pruneTokensAtTime(const CMTime& time, const char* reason);
    virtual void pruneTokensExceptAtTime(const CMTime& time, const char* reason);
    virtual void pruneAllTokens(const char* reason);
    /// The scene node the texture's image names, of any kind; null without.
    QVSceneNode* getTextureNode(const QVChannelImageWithOptions& texture) const;

    /// One texture's part of the operations above: the node the texture
    /// names gets the call with the parameters' time (and the inner token
    /// times) mapped to the texture's frame time, the other arguments as
    /// they are; its result, or 0 (nothing) when the texture names no node.
    std::int64_t prerollBeginForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                     FLFrameRequest& request, double rate, RBPrerollSync* sync);
    std::int64_t prerollEndForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                   FLFrameRequest& request);
    std::int64_t setRateForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                FLFrameRequest& request, double rate);
    std::int64_t scheduleTokensForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                       const QVTokenRequestList& requests, FLFrameRequest& request,
                                       QVScheduleTokenList* tokens);
    std::int64_t hintTokensWillImageForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                            const QVTokenRequestList& requests, FLFrameRequest& request);
    std::int64_t getTokensImageForNode(QVChannelImageWithOptions& texture, const QVRenderParams& params,
                                       const QVTokenRequestList& requests, FLFrameRequest& request);
    /// The time and reason go to the node unchanged.
    void pruneTokensAtTimeForNode(QVChannelImageWithOptions& texture, const CMTime& time, const char* reason);
    void pruneTokensExceptAtTimeForNode(QVChannelImageWithOptions& texture, const CMTime& time,
                                        const char* reason);
    void pruneAllTokensForNode(QVChannelImageWithOptions& texture, const char* reason);

    // --- Host media references ---------------------------------------------------------------

    /// A reference slot of the style: one retain of the host's object.
    using MediaRefSlot = std::shared_ptr<RBMediaRefChannel>;

    /// Lets the slot's reference go (its channel taken out of its folder
    /// first), then asks the host for a new one named "Channel Image Element
    /// Reelbase Media Ref" with that channel ID in `folder`, and moves its
    /// channel right after `after`. In a scene the host observes, the
    /// hosted effect becomes the reference's delegate. Off the host the slot
    /// stays empty.
    void makeMediaRef(MediaRefSlot& slot, QVChannelFolder* folder, std::uint32_t channelID, QVChannelBase* after);
    /// Face (85), outline (86), glow (87) and drop shadow (88), each right
    /// after its texture.
    void makeMediaRefs();
    /// Nothing for a null source. Else lets the slot's reference go, takes
    /// a copy of the source's, adds its channel to `folder` and moves it
    /// right after `after`.
    void copyMediaRef(const RBMediaRefChannel* source, MediaRefSlot& slot, QVChannelFolder* folder,
                      QVChannelBase* after);
    /// The four references of `source`, face, outline, glow, drop shadow.
    void copyMediaRefs(const TXTextStyle& source);
    /// Takes the reference's channel out of its folder and lets it go.
    void releaseMediaRef(MediaRefSlot& slot);
    void releaseMediaRefs();
    /// The attribute's reference; null without one or for an index outside
    /// 0 to 3.
    RBMediaRefChannel* getMediaRef(int index) const;

    // --- File and hashes ---------------------------------------------------------------------

    /// "copyFlags", "previewWidth", "previewHeight", "presetName", then the
    /// base style's body (channels; materials once 3D was ever on).
    void writeBody(KWSerializerWriteStream& stream, bool a, bool b, bool c) override;
    /// The base's, then the four gradient channels'.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Drops the materials (the file carries its own), then the base's.
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Converts files of older major versions, then refreshes the font.
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// The body written to the hash stream, plus the static hashes of the
    /// nodes the style refers to. std::bad_cast for another stream.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    /// Every channel's state at the parameters' time, plus the state hashes
    /// of the referenced nodes. std::bad_cast for another stream.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;
    /// What changes the layout: the font name, collection and menus, size,
    /// the trackings, baseline, kerning, scale, monospace, all caps and its
    /// size, and the extrusion weight. Slant, offset, rotation and the
    /// attribute folders stay out. Takes no lock (the layout pass holds the
    /// layer's).
    void calcHashForStateAffectingLayout(KWSerializerWriteStream& stream, const CMTime& t);

    // --- Channels -------------------------------------------------------------------------------

    TXCollectionEnum& getCollectionChannel() const { return *_collection; }
    QVChannelEnum& getFormatTypefaceChannel() const { return *_formatTypeface; }
    TXChannelFont& getFontChannel() const { return *_font; }
    QVChannelDouble& getSizeChannel() const { return *_size; }
    QVChannelFolder& getSpacingFolder() const { return *_spacingFolder; }
    QVChannelDouble& getKerningChannel() const { return *_kerning; }
    QVChannelPercent& getTrackingChannel() const { return *_tracking; }
    QVChannelDouble& getOldTrackingChannel() const { return *_oldTracking; }
    QVChannelPercent& getV4TrackingChannel() const { return *_V4Tracking; }
    QVChannelDouble& getBaselineChannel() const { return *_baseline; }
    QVChannelDouble& getSlantChannel() const { return *_slant; }
    QVChannelScale3D& getScaleChannel() const { return *_scale; }
    QVChannelPosition3D& getOffsetChannel() const { return *_offset; }
    QVChannelRotation3D& getRotation3DChannel() const { return *_rotation3D; }
    QVChannelAngle& getRotationChannel() const { return *_rotation; }
    QVChannelBool& getMonospaceChannel() const { return *_monospace; }
    QVChannelBool& getAllCapsChannel() const { return *_allCaps; }
    QVChannelPercent& getAllCapsSizeChannel() const { return *_allCapsSize; }
    QV3DExtrusionProperties& getExtrusionProperties() const { return *_extrusionProperties; }
    QVChannelEnum& getColorSourceChannel(int index) const { return *_attributes[index].colorSource; }
    QVChannelPercent& getOpacityChannel(int index) const { return *_attributes[index].opacity; }
    QVChannel2D& getBlurChannel(int index) const { return *_attributes[index].blur; }
    QVChannelDouble& getObsoleteBlurChannel(int index) const { return *_attributes[index].blurObsolete; }
    QVChannelQuad& getFourCornerChannel(int index) const { return *_attributes[index].fourCorner; }

    // The attributes' channels and objects by name (the table by index above).
    QVChannelFolder* getFaceFolder() const { return _attributes[kFace].folder; }
    QVChannelEnum* getFaceColorSource() const { return _attributes[kFace].colorSource; }
    QVChannelColorNoAlpha* getFaceColor() const { return _attributes[kFace].color; }
    QVChannelImageWithOptions* getFaceTexture() const { return _attributes[kFace].texture; }
    RBMediaRefChannel* getFaceMediaRef() const { return _attributes[kFace].mediaRef.get(); }
    QVGradientGroupShader* getFaceGradientShader() { return getGradientShader(kFace); }
    QVChannelPercent* getFaceOpacity() const { return _attributes[kFace].opacity; }
    QVChannel2D* getFaceBlur() const { return _attributes[kFace].blur; }
    QVChannelDouble* getFaceBlurObsolete() const { return _attributes[kFace].blurObsolete; }
    QVChannelQuad* getFaceFourCorner() const { return _attributes[kFace].fourCorner; }
    QVChannelFolder* getOutlineFolder() const { return _attributes[kOutline].folder; }
    QVChannelEnum* getOutlineColorSource() const { return _attributes[kOutline].colorSource; }
    QVChannelColorNoAlpha* getOutlineColor() const { return _attributes[kOutline].color; }
    QVChannelImageWithOptions* getOutlineTexture() const { return _attributes[kOutline].texture; }
    RBMediaRefChannel* getOutlineMediaRef() const { return _attributes[kOutline].mediaRef.get(); }
    QVGradientGroupShader* getOutlineGradientShader() { return getGradientShader(kOutline); }
    QVChannelPercent* getOutlineOpacity() const { return _attributes[kOutline].opacity; }
    QVChannel2D* getOutlineBlur() const { return _attributes[kOutline].blur; }
    QVChannelDouble* getOutlineBlurObsolete() const { return _attributes[kOutline].blurObsolete; }
    QVChannelQuad* getOutlineFourCorner() const { return _attributes[kOutline].fourCorner; }
    QVChannelFolder* getGlowFolder() const { return _attributes[kGlow].folder; }
    QVChannelEnum* getGlowColorSource() const { return _attributes[kGlow].colorSource; }
    QVChannelColorNoAlpha* getGlowColor() const { return _attributes[kGlow].color; }
    QVChannelImageWithOptions* getGlowTexture() const { return _attributes[kGlow].texture; }
    RBMediaRefChannel* getGlowMediaRef() const { return _attributes[kGlow].mediaRef.get(); }
    QVGradientGroupShader* getGlowGradientShader() { return getGradientShader(kGlow); }
    QVChannelPercent* getGlowOpacity() const { return _attributes[kGlow].opacity; }
    QVChannel2D* getGlowBlur() const { return _attributes[kGlow].blur; }
    QVChannelDouble* getGlowBlurObsolete() const { return _attributes[kGlow].blurObsolete; }
    QVChannelQuad* getGlowFourCorner() const { return _attributes[kGlow].fourCorner; }
    QVChannelFolder* getDropShadowFolder() const { return _attributes[kDropShadow].folder; }
    QVChannelEnum* getDropShadowColorSource() const { return _attributes[kDropShadow].colorSource; }
    QVChannelColorNoAlpha* getDropShadowColor() const { return _attributes[kDropShadow].color; }
    QVChannelImageWithOptions* getDropShadowTexture() const { return _attributes[kDropShadow].texture; }
    RBMediaRefChannel* getDropShadowMediaRef() const { return _attributes[kDropShadow].mediaRef.get(); }
    QVGradientGroupShader* getDropShadowGradientShader() { return getGradientShader(kDropShadow); }
    QVChannelPercent* getDropShadowOpacity() const { return _attributes[kDropShadow].opacity; }
    QVChannel2D* getDropShadowBlur() const { return _attributes[kDropShadow].blur; }
    QVChannelDouble* getDropShadowBlurObsolete() const { return _attributes[kDropShadow].blurObsolete; }
    QVChannelQuad* getDropShadowFourCorner() const { return _attributes[kDropShadow].fourCorner; }
    QVChannelDouble& getOutlineWidthChannel() const { return *_outlineWidth; }
    QVChannelBool& getOutlineMethodChannel() const { return *_outlineMethod; }
    QVChannelDouble& getGlowRadiusChannel() const { return *_glowRadius; }
    QVChannelScale& getGlowScaleChannel() const { return *_glowScale; }
    QVChannelPosition& getGlowOffsetChannel() const { return *_glowOffset; }
    QVChannelScale& getDropShadowScaleChannel() const { return *_dropShadowScale; }
    QVChannelBool* getDropShadowFixedSource() const { return _dropShadowFixedSource; }
    QVChannelDouble& getDropShadowDistanceChannel() const { return *_dropShadowDistance; }
    QVChannelAngle& getDropShadowAngleChannel() const { return *_dropShadowAngle; }

private:
    struct Attribute {
        QVChannelFolder* folder = nullptr;
        QVChannelEnum* colorSource = nullptr;
        QVChannelColorNoAlpha* color = nullptr;
        QVChannelGradientWithAngle* gradient = nullptr;
        QVChannelImageWithOptions* texture = nullptr;
        QVChannelPercent* opacity = nullptr;
        QVChannel2D* blur = nullptr;
        QVChannelDouble* blurObsolete = nullptr;
        QVChannelQuad* fourCorner = nullptr;
        MediaRefSlot mediaRef;
    };

    void bindChannels();
    void initNewStyle();
    void installResetCallbacks();
    void removeAllMaterials();
    /// Runs fn under the text layer's group lock when there is a layer.
    template <class Fn>
    void underLayerLock(Fn&& fn) const;
    /// Runs fn(texture) for the four textures, in the order face, outline,
    /// glow, drop shadow.
    template <class Fn>
    void forEachTexture(Fn&& fn);

    std::uint32_t _fontID = 0;
    std::shared_ptr<QVFontFace> _fontFace;

    TXCollectionEnum* _collection = nullptr;
    QVChannelEnum* _formatFamily = nullptr;
    QVChannelEnum* _formatTypeface = nullptr;
    TXChannelFont* _font = nullptr;
    QVChannelDouble* _size = nullptr;
    QVChannelFolder* _spacingFolder = nullptr;
    QVChannelDouble* _kerning = nullptr;
    QVChannelPercent* _tracking = nullptr;
    QVChannelDouble* _oldTracking = nullptr;
    QVChannelDouble* _baseline = nullptr;
    QVChannelDouble* _slant = nullptr;
    QVChannelScale3D* _scale = nullptr;
    QVChannelPosition3D* _offset = nullptr;
    QVChannelRotation3D* _rotation3D = nullptr;
    QVChannelAngle* _rotation = nullptr;
    QVChannelBool* _monospace = nullptr;
    QVChannelBool* _allCaps = nullptr;
    QVChannelPercent* _allCapsSize = nullptr;
    QVChannelDouble* _stylePreview = nullptr;
    std::array<Attribute, kNumberOfAttributes> _attributes{};
    QVChannelDouble* _outlineWidth = nullptr;
    QVChannelEnum* _outlineLayerOrder = nullptr;
    QVChannelBool* _outlineMethod = nullptr;
    QVChannelBool* _linkOutlineFourCorner = nullptr;
    QVChannelDouble* _glowRadius = nullptr;
    QVChannelScale* _glowScale = nullptr;
    QVChannelPosition* _glowOffset = nullptr;
    QVChannelEnum* _glowLayerOrder = nullptr;
    QVChannelBool* _linkGlowFourCorner = nullptr;
    QVChannelScale* _dropShadowScale = nullptr;
    QVChannelDouble* _dropShadowDistance = nullptr;
    QVChannelAngle* _dropShadowAngle = nullptr;
    QVChannelBool* _dropShadowFixedSource = nullptr;
    QVChannelBool* _linkDropShadowFourCorner = nullptr;
    QV3DExtrusionProperties* _extrusionProperties = nullptr;
    QVChannelPercent* _V4Tracking = nullptr;
    QVChannelFolder* _advancedFormatting = nullptr;

    std::array<std::unique_ptr<QVGradientGroupShader>, kNumberOfAttributes> _gradientShaders;
    std::mutex _gradientMutex;
    TXTextLayout* _textLayer = nullptr;
    TXTextLayout* _adoptedBy = nullptr;  // never copied: see setTextLayer
    /// The layer's 3D state before an undo put back the extrusion folder.
    std::optional<bool> _3DBeforeUndo;
    std::uint32_t _copyFlags = kCopyAll;
    std::uint32_t _previewWidth = 0;
    std::uint32_t _previewHeight = 0;
    bool _isPreviewStyle = false;
    bool _loadedFromPreset = false;
    bool _noAbort = false;
    KWString _presetName;
    std::shared_ptr<QVFontFace> _cachedFontFace;
    mutable KWMutex _fontMutex;
};

/// Reset of the kerning channel: the channel goes back to its default and
/// the kernings of the text layer that holds the channel's style are reset.
TX_EXPORT void TXKerningResetCallback(QVChannelBase* channel, void* context);
/// Reset of the extrusion properties: the text layer that holds the
/// channel's style resets its extrusion properties (the channel is not
/// reset here).
TX_EXPORT void TX3DExtrusionPropertiesChannelResetCallback(QVChannelBase* channel, void* context);

/// Whether target.copyStyle(source) replaces the target's materials: never
/// without an attribute-folder copy flag on the source; always when the 3D
/// states differ; otherwise when the materials are not similar.
TX_EXPORT bool StyleWillReplaceMaterial(const TXTextStyle& source, const TXTextStyle& target);

#include <Letterloom/TXTextStyleManager.h>
