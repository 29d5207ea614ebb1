#pragma once

#include <Letterloom/LetterloomExport.h>
#include <Letterloom/TXColorConversionCache.h>
#include <Talvex/Application/QVValueCache.h>
#include <Letterloom/TXLineMetrics.h>
#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXSequenceChannels.h>
#include <Letterloom/TXDiscontinuousSelection.h>
#include <Letterloom/TXTimeGlyphPropertiesMap.h>

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/CompositorObject/QVLockingElement.h>

#include <kernwell/KWBox.h>
#include <kernwell/KWHash128.h>
#include <kernwell/KWMatrix44Tmpl.h>
#include <kernwell/KWPtr.h>
#include <kernwell/KWRect.h>
#include <kernwell/KWScope.h>
#include <kernwell/KWUUID.h>
#include <kernwell/KWVector2.h>
#include <kernwell/KWVector3.h>

#include <cmtime/CMTime.h>

#include <atomic>
#include <thread>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <Letterloom/TXGlyphGroup.h>
#include <Letterloom/TXNimbrelGlyph.h>

#include <nimbrel/core/NBRef.h>

class KWURL;
class KWBitmap;
class NBGLMultiBlend;
class NBNode;
class NBRenderer;
class RSTexture;
class VxAgent;
class VxRenderParameters;
class TXFont;
class QVFontFace;
class QVFontManagerBase;
class VxCachedGaussianBlur;
class TXTextureDecal;
struct RBTextSearchResult;
class QVChannelRef;
class QVChannel2D;
class QVChannelBool;
class QVChannelColor;
class QVChannelDouble;
class QVChannelEnum;
class QVChannelFolder;
class QVChannelPercent;
class QVSimulatedSystem;
class TXSimulationSystem;
class QVChannelColorNoAlpha;
class QVChannelPosition3D;
class QVRotoshape;
class VxCamera;
class QVObjectManipulator;
class QVRenderGraphState;
class QVRenderParams;
class KWHashWriteStream;
class QVRenderState;
class VxGeode;
class VxSolidGroup;
class TXExtrude3DGlyph;
class TXExtrude3DGlyphSequence;
class QV3DExtrusionProperties;
class VxLightSet;
class VxMaterialProperties;
class VxGraphBuilder;
class VxGroup;
class VxImageSource;
class QVStyle;
class TSAttributedString;
struct TSFontAttribute;
class QVHostApplicationDelegateHandler;
struct TSRange;
struct TXDocumentAttributes;
class QVLayeredMaterial;
class QVMaterialStatistics;
class QVMaterialBase;
class QVFactoryBase;
class QVPasteList;
class QVMaterialSubstanceLayer;
class VxLayeredMaterial;
struct VxMaterialAlpha;
class TSLine;
class TSTypesetter;
class TXChannelAlignment;
class TXTextObject;
class TXChannelString;
class TXTextStyle;
class TXWordTokenizer;
struct TXTextStyleRun;

/// The text layer's vocabulary in the project file.
TX_EXPORT extern const KWScope TXLayoutScope[];

/// The selection of a text layer: the anchor (the cursor, where insertions
/// go) and the moving end; empty when they are equal, else [min, max).
struct TXSelectionRange {
    std::uint32_t anchor = 0;
    std::uint32_t moving = 0;

    std::uint32_t min() const { return anchor < moving ? anchor : moving; }
    std::uint32_t max() const { return anchor < moving ? moving : anchor; }
    bool empty() const { return anchor == moving; }
    /// Extends the selection to p, as a shift-click does: inside it the end
    /// nearer p moves (the lower one on a tie), outside it the end on p's
    /// side.
    void shiftSelect(std::uint32_t p)
    {
        const std::uint32_t lo = min(), hi = max();
        std::uint32_t& low = anchor < moving ? anchor : moving;
        std::uint32_t& high = anchor < moving ? moving : anchor;
        if (lo <= p && p < hi)
            (p - lo > hi - p ? high : low) = p;
        else
            (p < lo ? low : high) = p;
    }
    friend bool operator==(const TXSelectionRange&, const TXSelectionRange&) = default;
};

/// A range of UTF-16 code units: [start, start + length).
struct KWRange {
    std::uint32_t start = 0;
    std::uint32_t length = 0;
};

/// One grapheme cluster of the layer's string.
struct TXComposedCharacter {
    KWString characters;
    std::int64_t location = 0;
    std::int64_t length = 0;
    std::uint32_t logicalIndex = 0;
    std::uint32_t visualIndex = 0;
    std::uint32_t logicalIndexIgnoringSpaces = 0;
    std::uint32_t visualIndexIgnoringSpaces = 0;
    std::uint32_t rightToLeft = 0;
};

/// The four corners of a quadrilateral in 3D (a glyph's box on the canvas).
struct QVQuad3D {
    KWVector3<double> points[4];
};

struct TSGlyphRun;
/// Whether a typeset run runs left to right.
TX_EXPORT bool RunIsLeftToRight(const TSGlyphRun& run);

/// The reset of a text layer's path folder: the folder back to its defaults.
TX_EXPORT void TXPathResetCallback(QVChannelBase* channel, void* context);

/// The copy of a paragraph's attributed string the caret positions are
/// measured on: no kerning, and each font at 72 points with the identity
/// matrix.
TX_EXPORT TSAttributedString CreateAttributedStringCopyForCaretInsertionInfo(const TSAttributedString& attributed);

/// The text layer: a scene node of the text framework that holds an
/// animatable string, the character styles applied to ranges of it (style
/// runs over shared styles), one paragraph record per paragraph, a kerning
/// map and the layout parameters of its text as channels of its object
/// folder.
///
/// Offsets count UTF-16 code units of the string; a cursor offset lies
/// between characters, from 0 to the length.
///
/// Threads: edited on the main thread. The string, the display string, the
/// tokenizer, the word and cluster indices, splitting of runs, marking of
/// paragraphs and the kerning map are read and changed under the layer's
/// locking-group lock (recursive).
class TX_EXPORT TXTextLayout : public QVLockingElement, public QVCPPObserver {
    friend class TXTextLayoutUndo;

public:
    /// Factory identifier of the text layer:
    /// 3E59CF3A-5345-47BC-A4EB-6C6F794D294E.
    static const KWUUID kFactoryID;
    /// The built-in motion-to-forces behaviour every new layer carries:
    /// D6C29672-A9DF-11D8-A472-000A95B0025A.
    static const KWUUID kMotionToForcesBehaviorID;
    /// The pending-scroll character offset that means no scroll is pending.
    static constexpr std::uint32_t kNoPendingScroll = 0xFFFFFFFFu;

    /// Channel identifiers (fixed: project files and channel references name
    /// the channels by them).
    enum : std::uint32_t {
        kLineSpacingID = 312,
        kLayoutMethodID = 314,
        kDirectionID = 316,
        kAlignmentEnumID = 317,
        kJustificationID = 318,
        kTypeOnFolderID = 319,
        kTypeOnStartID = 320,
        kTypeOnEndID = 321,
        kTypeOnFadeInID = 322,
        kLeftMarginID = 323,
        kRightMarginID = 324,
        kTopMarginID = 325,
        kBottomMarginID = 326,
        kSequenceID = 328,
        kPathFolderID = 329,
        kPathShapeID = 330,
        kPathOffsetID = 331,
        kPathInsidePathID = 332,
        kPathAlignToPathID = 333,
        kLinePathID = 334,
        kLoopPathID = 335,
        kTextObjectFolderID = 336,
        kPathTypeID = 337,
        kOldTrackingID = 338,
        kShapeRefID = 339,
        kCircleRadiusID = 340,
        kRectSizeID = 341,
        kWaveStartID = 342,
        kWaveEndID = 343,
        kWaveAmplitudeID = 344,
        kWaveFrequencyID = 345,
        kWavePhaseID = 346,
        kPathWrapAroundID = 347,
        kPathAlignToShapeID = 348,
        kWaveDampingID = 349,
        kRLTEditableID = 350,
        kFlattenID = 351,
        kFaceCameraID = 352,
        kAlignToTextID = 353,
        kParagraphStyleFolderID = 354,
        kScaleFolderID = 355,
        kScaleAffectsLayoutID = 356,
        kAnchorPointID = 357,
        kAnchorPointPositionID = 358,
        kCreditScrollLineSpacingID = 359,
        kRenderSpaceID = 360,
        kPanFolderID = 361,
        kPanPositionID = 362,
        kShowScrollBarsID = 363,
        kShowRulersID = 364,
        kTickerPositionID = 365,
        kFaceOpacityID = 366,
        kVersionID = 367,
        kTrackingID = 368,
        kStringID = 369,
        kScaleToMarginsID = 370,
        kCropToMarginsID = 372,
        kAlignmentID = 373,
        kBackgroundColorID = 374,
        kAnchorPositionID = 375,
        kMarginScaleID = 376,
    };

    /// Layout methods ("Text Layout Method").
    enum LayoutMethod : int {
        kLayoutType = 0,
        kLayoutParagraph = 1,
        kLayoutPath = 2,
        kLayoutScroll = 3,
        kLayoutCrawl = 4,
    };

    /// The format version a new layer carries.
    static constexpr double kCurrentVersion = 5.0;

    /// Margins cached per layout method (paragraph, scroll, crawl).
    struct MarginCache {
        bool cached = false;
        double left = 0.0;
        double right = 0.0;
        double top = 0.0;
        double bottom = 0.0;

        friend bool operator==(const MarginCache&, const MarginCache&) = default;
    };
    enum MarginCacheIndex : int { kParagraphMargins = 0, kScrollMargins = 1, kCrawlMargins = 2 };

    /// A new text layer from the application's factory of kFactoryID, or
    /// null when the application makes none.
    static TXTextLayout* create(const KWString& name, std::uint32_t objectID);

    TXTextLayout(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// Copies the channels, the text and the layout state of source; its
    /// styles and runs come with cloneBehaviorsEffects.
    TXTextLayout(const TXTextLayout& source, std::uint32_t copyFlags);
    ~TXTextLayout() override;

    /// Copies the text content and layout state of source into this layer:
    /// string, indices, tokenizer, display string, paragraphs (dirty), the
    /// selection and the path-shape channels.
    void copyLayout(const TXTextLayout& source);
    /// Replaces the layer's styles and runs with copies of the source's (a
    /// text layer), then clones behaviours and effects.
    void cloneBehaviorsEffects(const QVSceneNode& source, std::uint32_t flags) override;
    /// A material's root channel deletes that material from every style,
    /// the sequence behaviours and the layer's sequence channels, except the
    /// last material of a style; any other channel goes to the node.
    bool deleteThis(QVChannelBase* channel) override;
    /// Tells the inspector of the hosting editor that the layer's materials
    /// changed ("QVMaterialAddRemoveNotification", no object).
    void forceRLTInspectorRebuild();
    /// A copy made from the factory's prototype gives its styles identifiers
    /// of their own.
    void didCreateCopyForCopyOnWrite() override;
    /// Copies the content of another text layer (its element part, margins,
    /// layout, kerning and channels); behaviours detach and attach again
    /// around it. Anything but a text layer throws std::bad_cast.
    QVSceneNode& operator=(const QVSceneNode& source) override;
    /// The node's own, then the styles join the scene again.
    void didUndoLastChange() override;
    /// Registers a TXTextLayoutUndo of the layer's text state with the
    /// scene's document under name (the layer's name when empty); nothing
    /// in no scene.
    void addToUndo(const KWString& name, int kind) override;
    /// Whether a host may edit the text: "Text Layout Is RLT Editable" at
    /// time zero.
    bool isRLTEditable() override;

    // --- Text -------------------------------------------------------------------------------

    /// A copy of the string channel's string.
    KWString getString() const;
    /// Under the lock: stores the string (userEdit goes to the channel),
    /// then recomputes the clusters, the word indices and the tokenizer.
    void setString(const KWString& text, bool userEdit);
    /// The recomputations of setString, after the channel changed otherwise.
    void didChangeString();
    /// Length of the string in UTF-16 code units.
    std::uint32_t getLength() const;
    /// count code units from start, held to the string.
    KWString getSubString(std::uint32_t start, std::uint32_t count) const;
    /// The text before the first line feed when that is at offset 1 or
    /// later; otherwise the whole string.
    KWString getFirstLine() const;

    /// Rebuilds the display string from the string: applyAllCaps, then
    /// applySequenceCharacterOffsets at the time.
    void updateDisplayString(const CMTime& time);
    KWString getDisplayString() const;
    /// updateDisplayString, rebuildParagraphStyles, every paragraph dirty.
    virtual void updateDisplayStringAndAffectedState(const CMTime& time);
    /// The next layout builds the display string again (the layout clears
    /// the flag).
    void forceDisplayString() { _displayStringDirty = true; }
    bool isDisplayStringForced() const { return _displayStringDirty; }

    /// The automatic layer name from the string (nothing once the user named
    /// the layer).
    void resetName();
    bool isUserNamed() const { return _nameIsExplicit; }
    void setUserNamed(bool named) { _nameIsExplicit = named; }

    /// Replaces the layer's text with a text file's: plain text (encoding
    /// found from its bytes) or, with the extension "rtf" in any case, the
    /// text of a rich-text file. Paragraph layout with margins from the
    /// scene's frame, kerning cleared, the whole text selected. False, with
    /// the layer unchanged, when the file cannot be read.
    virtual bool readContentsOfFile(const KWURL& url);
    /// Reads a rich-text file into the layer (see readContentsOfFile).
    bool parseRTFFile(const KWURL& url);

    /// The string without the characters a project file cannot hold (C0
    /// controls other than tab, line feed and carriage return, U+FFFE,
    /// U+FFFF and unpaired surrogates).
    static KWString stripUnsupportedXMLChars(const KWString& text);

    // --- Attributed strings ---------------------------------------------------------------------
    //
    // The layer's text with its styles as an attributed string (platform/
    // typeset's vocabulary, TSTextAttributes.h) and back: rich text read
    // from files, pasted, or handed over by a host.

    /// The whole text with its character and paragraph attributes and the
    /// kerning and tracking at the time; with invertWhite, a white face
    /// colour comes out black. Under the layer's lock.
    TSAttributedString createAttributedString(const CMTime& time, bool invertWhite);
    /// The character attributes of the layer's characters [start, start +
    /// length) into text, whose character 0 is the layer's character start.
    void applyTextStylesToAttributedString(TSAttributedString& text, const CMTime& time, std::uint32_t start,
                                           std::uint32_t length, bool invertWhite);
    /// The paragraph attributes of the same range.
    void applyParagraphStylesToAttributedString(TSAttributedString& text, const CMTime& time, std::uint32_t start,
                                                std::uint32_t length);
    /// The kerning and tracking of the range at the time, over composed
    /// characters (the layout's rule).
    void applyKerningAndTrackingToAttributedString(TSAttributedString& text, const CMTime& time, std::uint32_t start,
                                                   std::uint32_t length) const;
    /// Writes a spacing map (offset from start to extra space after that
    /// character) into text, over composed characters; stops at the first
    /// offset outside the text; values below 1e-7 in magnitude are left out.
    void applyKerningsToAttributedString(const std::map<std::int64_t, double>& spacing, TSAttributedString& text,
                                         std::uint32_t start) const;
    /// The display string's all-caps mapping: each all-caps run upper-cased
    /// (locale-independent, so ß becomes SS), the runs taken from the last to
    /// the first so that a run that grows leaves the offsets of the runs
    /// before it true. A run reaching past the end of the text is skipped.
    void applyAllCaps(std::u16string& text) const;
    /// The sequence behaviours' character offsets of the display string at
    /// the time (nothing when none animates the offset).
    void applySequenceCharacterOffsets(std::u16string& text, const CMTime& time) const;
    /// Sets the font of text's range to the style's font at its size at the
    /// time, fixed-advance when its monospace is on, through the process's
    /// font cache (TXFontCache); its matrix takes the style's scale times the
    /// layer's margin scales when the layer's scale affects layout, and further
    /// the style's all-caps size when allCapsSize is set.
    void applyFontToAttributedString(TSAttributedString& text, const std::shared_ptr<TXTextStyle>& style,
                                     TSRange range, const CMTime& time, bool allCapsSize) const;
    /// The fonts of an all-caps run: the characters of the range that are
    /// not lower-case letters in string (the layer's text as laid out, index
    /// 0 at text's index 0) get the full-size font, then the lower-case
    /// letters the font scaled by the all-caps size.
    void applyAllCapsSizeToAttributedString(TSAttributedString& text, const std::u16string& string,
                                            const std::shared_ptr<TXTextStyle>& style, TSRange range,
                                            const CMTime& time) const;
    /// The characters an all-caps run sets a font for at a time.
    enum class AllCapsCharacterSet { lowercaseLetters, allButLowercaseLetters };
    /// The fonts of the members of one set in the range, each composed
    /// character sequence as a whole (the sequence at the member found,
    /// unless the member is the whole sequence): the font scaled by the
    /// all-caps size for the lower-case letters, the full-size font for
    /// every other character.
    void applyAllCapsSizeToCharacterSet(TSAttributedString& text, const std::u16string& string,
                                        AllCapsCharacterSet set, const std::shared_ptr<TXTextStyle>& style,
                                        TSRange range, const CMTime& time) const;

    /// The layer's text with its styles and paragraphs at the time as RTF
    /// (the subset the RTF reader knows).
    std::string createRTF(const CMTime& time);

    /// Replaces the layer's text, style runs, paragraphs and kerning by the
    /// attributed string's; with documentAttributes, paragraph layout framed
    /// by the document's view size (viewSize, else 300 by 300) and the tail
    /// indent at the start of the text. Characters a project file cannot hold are
    /// removed with their attributes, so every run keeps its style.
    virtual void setStringFromAttributedString(const TSAttributedString& text, const TXDocumentAttributes* attributes);
    /// Fills style from the attributes at index and reports the run over
    /// which none of them changes (within limit).
    void createTextStyleFromAttributedString(const std::shared_ptr<TXTextStyle>& style, const TSAttributedString& text,
                                             std::uint32_t index, std::uint32_t limit, std::uint32_t& start,
                                             std::uint32_t& length);
    /// A paragraph over [start, end) from the paragraph attributes of
    /// paragraph (the attributed string of that paragraph alone), appended to
    /// the paragraph list.
    void createParagraphStyle(std::uint64_t start, std::uint64_t end, const TSAttributedString& paragraph);
    /// A new layered material named name, added to the style and registered
    /// with the scene, with the next free sequence ID and no layers.
    QVLayeredMaterial* addNewLayeredMaterialToStyle(const std::shared_ptr<TXTextStyle>& style, const KWString& name);
    /// A new layer of the class ("Substance", "Paint", "Finish", "Distress",
    /// "Emit"; anything else a substance layer) at the bottom of the
    /// material; null when the factory makes none. Layer types are not
    /// modelled on this platform: layerType is not kept.
    QVChannelFolder* addNewMaterialLayerToStyle(const std::shared_ptr<TXTextStyle>& style, QVLayeredMaterial* material,
                                                const std::string& layerClass, int layerType);
    // --- Materials of the styles (TXTextLayoutMaterials.cpp) --------------------------------------
    //
    // The material at index i means the same material in every style.

    /// The first material of any style with that identifier, or null.
    using QVLockingElement::getMaterial;
    QVMaterialBase* getMaterial(std::uint32_t materialID) const override;
    /// The style of the first run that starts at 0 and is not empty, else
    /// the last run's (null without runs).
    const std::shared_ptr<TXTextStyle>& getReferenceStyleForMaterials() const;
    /// Adds the facets to the material at index in every style; nothing for
    /// an index past the reference style's materials.
    void setFacetAssignmentForMaterialAtIndex(std::uint32_t facets, std::uint32_t index);
    /// Removes every material that serves no facet; true when any went.
    bool deleteUnusedMaterials();
    /// Removes the material at index from every style (unregistering it from
    /// the scene when asked) and its channel sets from the layer and its
    /// sequence behaviours. std::out_of_range past the end.
    void deleteMaterialAtIndex(std::uint32_t index, bool unregister);
    // --- Drops onto the text ---------------------------------------------------------------------
    //
    // Gradients go to the face of the selected text, materials replace one
    // of the 3D text's, material layers are reordered inside their material;
    // everything else is the element's.

    /// The operation accepted in *operation (the offered mask AND 1 where
    /// the text takes the drop itself, 0 for none); a style of another drop
    /// kind than 1 is refused.
    bool allowDrag(QVFactoryBase* source, QVChannelBase* target, std::uint32_t allowed, std::uint32_t* operation,
                   std::uint32_t* position, std::uint32_t kind) override;
    /// True, doing nothing.
    bool prepareForDragOperation(QVPasteList* list, QVChannelBase* target, std::uint32_t a,
                                 std::uint32_t b) override;
    /// A material of drop kind 1 dropped on the text becomes every style's
    /// first material, serving every facet; a gradient of kind 1 becomes
    /// the face gradient of the selected text (or of the gradient channel it
    /// is dropped on). True when the drop was handled.
    bool performDragOperation(QVFactoryBase* source, QVChannelBase* target, std::uint32_t operation,
                              std::uint32_t position, std::uint32_t kind, std::uint32_t flags,
                              const CMTime& time) override;

    /// The material assignment mode of every style; read from the reference
    /// style.
    void setMaterialAssignmentModeValue(std::uint32_t mode);
    std::uint32_t getMaterialAssignmentModeValue() const;
    /// A copy of the material (with the next free sequence ID) at the end
    /// of every style's list, registered with the scene, and its channel
    /// sets in the layer's and every sequence behaviour's sequence sets.
    void addNewMaterial(QVMaterialBase* material);
    /// A copy of the layer at position in the material at materialIndex of
    /// every style: enabled only where the styles' runs meet the selection
    /// (or, with nothing selected, in the style at the insertion point).
    void addNewMaterialLayer(QVChannelFolder* layer, std::uint32_t position, std::uint32_t materialIndex);
    void addNewMaterialLayer(QVChannelFolder* layer, std::uint32_t materialIndex)
    {
        addNewMaterialLayer(layer, 0, materialIndex);
    }
    /// Deletes that layer of the material in every style and its sequence
    /// folders. std::out_of_range past the end.
    void deleteMaterialLayer(std::uint32_t materialIndex, std::uint32_t layerIndex);
    /// Moves layer `moved` before (placement 2) or after (3) layer `target`
    /// of the material in every style and in every sequence set.
    void moveMaterialLayer(std::uint32_t moved, std::uint32_t target, std::uint32_t materialIndex,
                           std::uint32_t placement);
    void selectMaterialAtIndex(std::uint32_t index) override;
    void deselectMaterialAtIndex(std::uint32_t index) override;
    /// Resetting the material at index: its channel sets go, every style's
    /// copy returns to its defaults, the reference style's copy gives the
    /// channel sets back.
    void willResetMaterial(std::uint32_t index) override;
    void doResetMaterial(std::uint32_t index) override;
    void didResetMaterial(std::uint32_t index) override;
    /// Every style's extrusion properties back to their defaults, the
    /// material assignment and the hidden switch aside.
    void doReset3DExtrusionProperties();
    /// Every sequence behaviour of the layer, in list order, drops its
    /// channels of the material at that index.
    void removeMaterialFromSequenceBehaviors(std::uint32_t index);
    /// That layer's sequence folder in the layer's sequence set, or null.
    QVChannelBase* getSequenceChannelsForMaterialLayer(std::uint32_t materialIndex, std::uint32_t layerIndex) const;
    /// Renames the material at index in every style and its sequence
    /// folders; with onlyUnnamed, only materials the user has not named
    /// take the name (and nothing else changes when none did).
    /// With notify, each rename is recorded for undo.
    void setNameOfMaterialAtIndex(const KWString& name, std::uint32_t index, bool notify, bool onlyUnnamed) override;
    /// The material's channel set at index in every sequence behaviour.
    void addMaterialToSequenceBehaviors(QVMaterialBase* material, std::uint32_t index);
    /// The same, only in the sequence behaviours that hold fewer than index
    /// + 1 material sets: a behaviour read before the text made its
    /// materials has lost the sets it was written with.
    void addMissingMaterialToSequenceBehaviors(QVMaterialBase* material, std::uint32_t index);

    /// Deletes the material's layers still marked as its default layer.
    void removeDefaultStyleMaterialLayers(const std::shared_ptr<TXTextStyle>& style, QVLayeredMaterial* material);
    /// Unregisters and removes every material of the style.
    void removeDefaultStyleMaterials(const std::shared_ptr<TXTextStyle>& style);
    /// The tail indent of the layout's paragraph style at the attributed
    /// string's character 0; without one, of the ruler's paragraph style
    /// where the range starts; 0 without either.
    static double tailIntentFromAttributedStringAtRange(const TSAttributedString& text, std::int64_t location,
                                                        std::int64_t length);

    // --- Paragraph settings at the cursor ----------------------------------------------------------
    //
    // lo and hi are the selection's low and high ends; the paragraph at an
    // offset is the first that covers it, or the last when none does.

    /// The line-spacing, alignment and justification channels of the
    /// paragraph at lo (null without paragraphs).
    QVChannelDouble* getLineSpacingChannel();
    QVChannelEnum* getHorizontalAlignmentChannel();
    QVChannelEnum* getJustificationChannel();
    /// The alignment of the paragraph at lo.
    double getAlignmentAtCursor();
    /// The index of the paragraph at lo.
    unsigned getHardLineAtCursor();
    /// Appends the line-spacing channels of the selected paragraphs (a
    /// paragraph's own line break does not count towards it).
    void getLineSpacingChannels(std::vector<QVChannelDouble*>* out);
    /// Appends the alignment channels of the paragraphs the selection
    /// touches (a cursor right after a break touches both neighbours).
    void getHorizontalAlignmentChannels(std::vector<QVChannelEnum*>* out);
    /// Over every glyph (all) or the selection: whether the alignments of the
    /// paragraphs from the range's start to its end are the same.
    bool areAllSelectedAlignmentsEqual(bool all);
    void getSelectedAlignments(std::vector<int>* out, bool all);
    /// Sets the alignment (truncated) of every paragraph of the text (all) or
    /// of the selection, each once; the bounds caches are emptied.
    void setAlignmentAtCursor(double alignment, bool all);

    // --- Fitting and word analysis --------------------------------------------------------------

    /// Whether every word of every laid-out paragraph fits a line of width.
    bool wordsFitInParagraphWidth(double width);
    /// Whether every laid-out line is at most width wide.
    bool linesFitInParagraphWidth(double width) const;
    /// Whether a laid-out line starts with a punctuation character.
    bool isPunctuationSeparatedByLineBreaks();
    /// Whether the glyph object that begins at offset is an emoji.
    bool isEmoji(std::uint32_t offset);
    /// Whether the string is white space only.
    bool isAllWhitespace();
    /// Reports glyphs that could not be built, once per (font, character)
    /// pair for the process: a new pair writes one line to standard error
    /// and, in an application with an interface, raises the alert.
    void reportErrorWithGlyphs(const std::vector<std::pair<KWString, char16_t>>& pairs) const;

    static bool isDiacriticalMark(char16_t c);
    static bool isHighSurrogatePair(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool isLowSurrogatePair(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    // --- Clusters, words and tokens -------------------------------------------------------------

    /// Rebuilds the grapheme clusters and the string's directional runs.
    void computeComposedCharacterIndices();
    const std::map<std::uint32_t, TXComposedCharacter>& getComposedCharacters() const { return _composedCharacters; }
    std::uint32_t getNumComposedCharacters() const;
    std::uint32_t getNumComposedCharactersIgnoringSpaces() const;
    /// The string's directional runs by start.
    const std::map<std::int32_t, TXDirectionalRun>& getStringDirectionalRuns() const { return _directionalRuns; }
    /// The run that starts at offset, else the first that holds it, else null.
    const TXDirectionalRun* getDirectionalRun(std::int32_t offset) const;
    bool isFirstRunRightToLeft() const { return _firstRunRightToLeft != 0; }

    /// Writes each composed character sequence of the string to the log at
    /// info level ("<sequence>: range: <start>, <length>, enclosingRange:
    /// <start>, <length>"), then a line "--------" (a debugging aid).
    void dumpComposedCharacterSequences();

    /// Numbers the words in display order of the base direction.
    void computeWordIndices();
    const std::map<std::int32_t, std::int32_t>& getWordIndices() const { return _wordIndices; }
    std::int32_t getNumWords() const { return _numWords; }

    /// The word tokenizer over the current string, built when missing.
    TXWordTokenizer* getStringTokenizer();
    void updateStringTokenizer();
    /// The token at offset c (see the rules in the source); false with both
    /// outputs c when there is none.
    virtual bool getWordBoundariesAtOffsetCoreText(TXWordTokenizer* tokenizer, std::uint32_t length, std::uint32_t c,
                                                   bool preferFollowing, std::uint32_t* start, std::uint32_t* end);

    std::uint32_t getIndexOfFirstLetterOfWordAtOffset(std::uint32_t offset) const;
    std::uint32_t getIndexOfLastLetterOfWordAtOffset(std::uint32_t offset) const;

    // --- Selection and cursor -------------------------------------------------------------------

    /// Stores the anchor (the cursor) and the moving end as given; readers
    /// hold them to the string.
    virtual void setSelection(std::uint32_t anchor, std::uint32_t moving);
    const TXSelectionRange& getSelectionRange() const { return _selection; }
    /// The selection's min and max, held to the string.
    std::uint32_t getSelectionStart() const;
    std::uint32_t getSelectionEnd() const;
    /// The cursor, held to the string.
    std::uint32_t getCursor() const;
    /// The selected text.
    KWString getSelection() const;
    /// The glyph object that holds the cursor's character, or null.
    std::shared_ptr<TXTextObject> getSelectedTextObject();

    /// The selected glyphs' character offsets in the order they were added.
    const std::vector<std::uint32_t>& getGlyphSelection() const { return _glyphSelection.offsets(); }
    const TXDiscontinuousSelection& getDiscontinuousGlyphSelection() const { return _glyphSelection; }
    void setGlyphSelection(std::uint32_t a, std::uint32_t b);
    virtual void selectAllGlyphs();
    void setFocusedGlyphSelection(std::uint32_t offset);
    void removeFromGlyphSelection(std::uint32_t offset);
    /// Appends offset to the glyph selection unless it is held already (it
    /// then keeps its place); the focused glyph is left alone.
    void addToGlyphSelection(std::uint32_t offset);
    /// Empties the glyph selection; the focused glyph is left alone.
    void clearGlyphSelection() { _glyphSelection.removeAll(); }
    std::uint32_t findSelectedGlyphClosestToOffset(std::uint32_t offset) const;
    void glyphSelectWord(std::uint32_t offset, bool extend);
    void glyphSelectLine(std::uint32_t offset, bool extend);
    std::uint64_t getFocusedGlyph() const { return _focusedGlyphIndex; }
    /// Stands in for the number of glyph objects until layout builds them:
    /// the glyph helpers count on it.
    void setGlyphCount(std::uint32_t count) { _glyphCount = count; }
    std::uint32_t getGlyphCount() const { return _glyphCount; }

    /// The cursor flags for cursor offset o (nothing outside a scene).
    void setCursorDrawingOffset(std::uint64_t ignored, std::uint64_t offset);
    bool isCursorAtStart() const { return _cursorAtStart; }
    bool isCaretAtRunEdge() const { return _caretAtRunEdge; }
    bool isMarkedText() const { return _markedText; }
    void setMarkedText(bool marked) { _markedText = marked; }
    std::uint32_t getPendingScrollCharOffset() const { return _pendingScrollCharOffset; }
    bool getPendingScrollFlag() const { return _pendingScrollFlag; }
    /// The character the next layout scrolls into view (0xFFFFFFFF, or -1
    /// as given by the editing commands: none).
    void setPendingScrollTarget(std::int32_t offset, bool flag)
    {
        _pendingScrollCharOffset = static_cast<std::uint32_t>(offset);
        _pendingScrollFlag = flag;
    }
    void clearPendingScrollTarget() { setPendingScrollTarget(-1, true); }

    /// Back to one empty paragraph and one empty run, no kerning, selection
    /// (0, 0).
    void resetState();

    // --- Cursor movement and character queries (TXTextLayoutCursor.cpp) -------------------------
    //
    // Hard lines end at line feeds; words are the tokenizer's. Offsets past
    // the string are held to it.

    /// The paragraph that holds character offset c (the last when none does).
    std::uint32_t getHardLine(std::uint64_t c) const;
    /// The paragraph a cursor at c stands in: the first for 0, else the one
    /// c ends, or the next one when c is a paragraph's end and one follows.
    TXParagraphStyle* getParagraphStyleContainingCursorOffset(std::uint64_t c) const;
    /// One caret step within the paragraph; false with out = c when the
    /// paragraph keeps no step for c.
    bool getNewCursorOffset(std::uint64_t c, std::uint64_t& out, bool leftward) const;
    /// One caret step left or right in visual order, across directional runs
    /// and onto the neighbouring paragraph at a paragraph's end; the cursor
    /// flags follow.
    void leftCursorOffset(std::uint64_t c, std::uint64_t& out);
    void rightCursorOffset(std::uint64_t c, std::uint64_t& out);
    /// An empty selection at c (at 0 for an empty string).
    void setCursorPosition(std::uint64_t c);

    bool isLineEnd(std::uint32_t c) const;
    bool isLineStart(std::uint32_t c) const;
    /// Whether the character at c is white space (false past the end).
    bool isSpace(std::uint32_t c) const;
    /// Whether x is one of the soft line-break offsets.
    bool isLineBreak(std::uint64_t x) const;
    bool isWordStart(std::uint32_t c);
    bool isWordEnd(std::uint32_t c);
    std::uint32_t getWordStartOffset(std::uint32_t c, bool forward);
    std::uint32_t getWordEndOffset(std::uint32_t c, bool forward);
    /// The start of the word before c, over punctuation and spaces.
    std::uint32_t getPreviousWordOffset(std::uint32_t c);
    /// The end of the word after c, over punctuation and spaces.
    std::uint32_t getNextWordOffset(std::uint32_t c);
    /// The start of the hard line of c (of the previous one at a line start).
    std::uint32_t getPreviousLineOffset(std::uint32_t c) const;
    /// The line feed ending the hard line of c (of the next one on a line
    /// feed); the length when there is none.
    std::uint32_t getNextLineOffset(std::uint32_t c) const;
    /// The base position of the glyph of character c (after the last glyph
    /// past the end; the origin when there are no glyph objects).
    void getCharacterParagraphPosition(std::uint32_t c, double* x, double* y) const;
    /// The cursor offset on line whose glyph edge lies closest to position
    /// (x, or y for vertical text).
    std::uint32_t getClosestParagraphOffset(std::uint32_t line, double position) const;

    /// The display index of the composed character that holds c, counting
    /// spaces or not.
    std::uint32_t getComposedCharacterIndex(std::uint32_t c) const;
    std::uint32_t getComposedCharacterIndexWithoutSpaces(std::uint32_t c) const;
    /// The first offset of the composed character whose kerning the cursor
    /// edits: the one before the selection's start, or the one at it when
    /// the one before runs right to left.
    std::uint32_t getCharacterOffsetForKerningAtCursor() const;
    /// The same for a cursor standing at the given offset.
    std::uint32_t getCharacterOffsetForKerningAtCursorOffset(std::uint32_t cursor) const;
    /// The number of soft line breaks in [1, min(n, length)].
    std::uint32_t getLineIndex(std::uint32_t n) const;
    /// The offset of word w (0-based, words are the tokenizer's); the
    /// length past the last word.
    std::uint32_t wordIndexToCharIndex(std::uint32_t w);
    /// The first offset of laid-out line l (the last line's past the end).
    std::uint32_t lineIndexToCharIndex(std::uint32_t l) const;

    /// The union of the selected glyphs' image bounds with their styles in
    /// the layer's space; the layer's bounds while the selection is empty
    /// or marked text is composed; empty (width and height -1) when no
    /// selected glyph has bounds.
    void getSelectionBounds(KWRect<double>* rect, const QVRenderState& state);
    /// The selection bounds' corners (x, y + h), (x + w, y + h), (x + w, y),
    /// (x, y) through the 2D part of the layer's transform.
    void getTransformedSelectionCorners(KWVector2<double>* p0, KWVector2<double>* p1, KWVector2<double>* p2,
                                        KWVector2<double>* p3, const QVRenderState& state);
    /// The axis-aligned box of those four corners.
    void getTransformedSelectionBounds(KWRect<double>* rect, const QVRenderState& state);
    /// One quad per glyph of [low, high) of range: its typographic corners
    /// transformed and four-corner pinned, in glyph order (laid out first
    /// when asked).
    void getRangeRegions(const TXSelectionRange& range, QVRenderParams& params, std::vector<QVQuad3D>& quads,
                         bool layOut);
    /// The quads of the selection.
    void getHighlightRegions(QVRenderParams& params, std::vector<QVQuad3D>& quads);

    /// The glyph object at position i of the glyph vector (null past the
    /// end).
    std::shared_ptr<TXTextObject> getTextObjectWithIndex(unsigned i) const;
    /// The glyph object whose character range holds character offset o
    /// (a ligature's glyph for each of its characters); null when none does
    /// (past the end, a line break that lays out no glyph, before layout).
    std::shared_ptr<TXTextObject> getTextObjectWithCharOffset(std::uint64_t o);

    // --- Styles and runs ------------------------------------------------------------------------

    const std::vector<std::shared_ptr<TXTextStyle>>& getStyleList() const { return _styleList; }
    const std::vector<std::unique_ptr<TXTextStyleRun>>& getStyleRuns() const { return _styleRuns; }

    /// Appends a style (see the steps in the source).
    void addStyle(const std::shared_ptr<TXTextStyle>& style, bool assignNewIDs);
    /// A text style: setStyle with it; anything else: nothing.
    void addStyle(const std::shared_ptr<QVStyle>& style) override;
    /// A shared copy of a text style, added with addStyle(copy, true).
    void addStyle(QVStyle* style) override;
    void removeStyle(const std::shared_ptr<QVStyle>& style) override;
    std::shared_ptr<TXTextStyle> getStyle(std::uint32_t id) const;
    /// Applies the style to the layer (empty selection) or to the selection.
    virtual void setStyle(const std::shared_ptr<TXTextStyle>& style, bool* replaced = nullptr);
    /// Every style to 3D or back.
    void didToggleIs3D(bool is3D, bool copyAppearance);
    /// After an undo or redo put back a style's 3D switch: when the layer's
    /// 3D state differs from `was`, the inspector's 3D flags and the scene's
    /// count of 3D text follow it (the appearance is not copied again: the
    /// undo put back what it had).
    virtual void followRestored3D(bool was);
    /// Whether the first style is 3D, or a behaviour has "Text Sequence
    /// Channel 3D" on.
    bool is3D() const override;

    TXTextStyleRun* getStyleRunAtInsertionPoint(std::uint32_t offset);
    virtual std::shared_ptr<TXTextStyle> getStyleAtInsertionPoint(std::uint32_t offset);
    TXTextStyleRun* getStyleRunAtCharOffset(std::uint32_t offset) const;
    std::shared_ptr<TXTextStyle> getStyleAtCharOffset(std::uint32_t offset) const;
    std::shared_ptr<TXTextStyle> getCurrentStyleForInsertion();
    std::shared_ptr<TXTextStyle> getCurrentSelectionStyle(bool* mixed = nullptr);
    void getStylesInRange(std::vector<std::shared_ptr<TXTextStyle>>& styles, KWRange range);
    void getGlyphSelectedStyles(std::vector<std::shared_ptr<TXTextStyle>>& styles);
    bool splitStyleRunsInRange(KWRange range);
    bool willSplitStyleRunsInRange(KWRange range);
    void insertStyleRun(const std::shared_ptr<TXTextStyle>& style, KWRange range);
    void joinStyleRunsInRange(KWRange range);
    void updateStyleRunsAfterTextInsert(std::uint32_t offset, std::uint32_t count);
    void updateStyleRunsAfterTextDelete(std::uint32_t offset, std::uint32_t count);
    /// Points every glyph object whose first character lies in the run at
    /// the run.
    void updateStyleRun(TXTextStyleRun* run);
    void clearStyleRuns();
    void clearStyleRunsWithoutAbort();
    void updateStyleNames();
    /// Appends a run as read or pasted (the layer owns it).
    void appendStyleRun(std::unique_ptr<TXTextStyleRun> run);

    // --- Paragraphs and kerning -----------------------------------------------------------------

    const std::vector<std::unique_ptr<TXParagraphStyle>>& getParagraphStyles() const { return _paragraphStyles; }
    void createParagraphStylesFromNewLines(bool applyDefaults);
    void rebuildParagraphStyles();
    void updateParagraphStylesAfterTextInsert(std::uint64_t offset, std::uint64_t count);
    void updateParagraphStylesAfterNewLineInsert(std::uint64_t offset);
    void updateParagraphStylesAfterTextDelete(std::uint64_t offset, std::uint64_t count);
    TXParagraphStyle* getParagraphStyleContainingOffset(std::uint64_t offset) const;
    /// Paragraph i in text order (null past the last).
    TXParagraphStyle* getParagraphStyleAtIndex(std::size_t i) const
    {
        return i < _paragraphStyles.size() ? _paragraphStyles[i].get() : nullptr;
    }
    TXParagraphStyle* getParagraphStyleContainingCurrentInsertionPoint() const;
    void setAllParagraphsDirty();
    void setSelectedParagraphsDirty(bool resetBoundsKey);
    bool isAnyParagraphDirty();
    void clearAllDirectionalRuns(bool unused);
    void clearParagraphs();
    /// Stores each paragraph's end but the last's.
    void setATSUSoftLineBreaks();
    const std::vector<std::uint64_t>& getSoftLineBreaks() const { return _softLineBreaks; }
    /// Debug: reports each paragraph that does not start where the one before
    /// ends, on standard output; answers how many.
    std::size_t checkParagraphStyles() const;
    /// Debug: the paragraphs' ranges on standard output.
    void printParagraphStyles() const;
    /// Debug: every glyph object (character, identifier, first character,
    /// glyph, layout position, place on its line, position) on standard
    /// output, under the layer lock.
    void printTextObjects();
    /// Debug: the style runs' ranges and every run's and style's face colour
    /// (in colour space 3) on standard error.
    void printStyleInfo() const;
    /// The tags of "Text Layout Anchor Position" and their count.
    static const std::int32_t* getAnchorPositionTags(std::uint32_t& count);
    std::int32_t getLineCount() const { return _lineCount; }
    const KWHash128& getBoundsKey() const { return _boundsKey; }
    void setBoundsKey(const KWHash128& key) { _boundsKey = key; }

    // --- Tab stops of the selected paragraphs --------------------------------------------------
    //
    // The current paragraph holds the selection's low end; the selected
    // paragraphs run from it to the one that holds the high end. A layer
    // without paragraphs throws std::out_of_range.

    /// On each selected paragraph without a tab at x.
    void insertTab(double x, TXTabType type = kTXTabLeft);
    /// Tab index of the current paragraph gives the position; every selected
    /// paragraph's tab there changes.
    void setTabToType(unsigned index, TXTabType type);
    void setTabToPos(unsigned index, double x);
    void deleteTab(unsigned index);
    void deleteTab(double x);
    /// The current paragraph's next type for the matching tab of every
    /// selected paragraph.
    void cycleTabType(unsigned index);
    std::vector<TXTabStop*> getTabs() const;
    /// Closes the undo step addToUndo opened: nothing here (each change
    /// records its own); an editable layer of a hosted scene closes its
    /// host undo group.
    virtual void endUndo() {}
    /// The layer's Show Rulers and Show Scroll Bars switches at time zero.
    bool getShowRulers() const;
    bool getShowScrollBars() const;
    TXParagraphStyle* getCurrentParagraphStyle() const;
    unsigned getCurrentParagraphStyleIndex() const;

    /// Kerning by character location, in ascending location order.
    const std::map<std::int64_t, double>& getKernings() const { return _kernings; }
    /// Sets the kerning at location as a project file gives it.
    void setKerning(std::int64_t location, double value) { _kernings[location] = value; }
    bool canApplyKerning() const;
    /// Stores k at o (|k| < 1e-7 erases), dirties o's paragraph and the layer.
    void setKerningAtCharOffset(double k, std::int64_t o);
    double getKerningAtCharOffset(std::int64_t o);
    void setKerningAtCursor(double k);
    double getKerningAtCursor();
    /// The kerning entries at offsets >= a move on by n.
    void updateKerningsAfterTextInsertion(std::int64_t a, std::int64_t n);
    /// The entries of [a, a + n) go; later ones move back by n.
    void updateKerningsAfterTextDeletion(std::int64_t a, std::int64_t n);
    /// The kerning of [location, location + length) into spacing, keyed
    /// relative to location.
    void getKerningsForRange(std::int64_t location, std::int64_t length, std::map<std::int64_t, double>& spacing) const;
    /// The tracking after each composed character of the range at the time
    /// (layer, style and sequence tracking, absolute and relative to the
    /// font size), added into spacing relative to location; the character
    /// that ends the range gets none.
    void getTrackingForRange(std::int64_t location, std::int64_t length, const CMTime& time,
                             std::map<std::int64_t, double>& spacing) const;
    /// Empties the kerning map; every paragraph dirty.
    void resetKernings();
    /// Every kerning moves one character to the left (files of format 2
    /// and older kept it one character later): the one at 0 is dropped,
    /// the paragraphs that gain or lose one are dirty.
    void shiftKerningsToLeft();
    /// The "Text Format Kerning" channel of the style typing at the cursor
    /// would use.
    QVChannelDouble* getKerningChannelAtCurrentInsertionPoint();
    /// A change of a style's kerning channel dirties the cursor's paragraph.
    void didChangeChannelState(QVChannelBase* channel) override;
    /// An undo or redo that puts back "Text Layout Scale Affects Layout"
    /// (or a folder holding it) sets every line again: the switch decides
    /// the fonts the lines are set in, and the text hash leaves it out.
    void undoDidReplaceChannel(QVChannelBase& channel) override;

    // --- Layout state -----------------------------------------------------------------------------

    int getLayoutMethod() const;
    /// Switches the layout method. A margin method gets its cached margins
    /// back, or the first time its defaults: paragraph the text's bounds
    /// (300 wide from the style size for an empty string), scroll the
    /// title-safe width over the frame height, crawl a line on the bottom
    /// of the title-safe zone; type keeps one line per paragraph. Every
    /// paragraph lays out again.
    void setLayoutMethod(int method);
    /// The current margins into the cache of a margin method (whole
    /// numbers, as the channels' integer read gives them).
    void cacheMargins(int method);
    /// The cached margins of a margin method back into the channels.
    void setCachedMargins(int method);
    void initializeScrollMargins();
    void initializeTickerMargins();
    /// Keeps left at or below right and bottom at or below top; with
    /// setSliders the sliders span the margins exactly, else they only
    /// widen.
    void interlockMargins(bool setSliders);
    void unlockMargins();
    virtual void setParagraphBounds(const KWRect<double>& r);
    virtual void getParagraphBounds(KWRect<double>& r) const;
    bool isVerticalLayout() const;
    /// Whether glyphs turn with the path.
    bool alignToPath() const;
    void invalidateLayout();

    const MarginCache& getMarginCache(MarginCacheIndex which) const { return _marginsCached[which]; }
    void setMarginCache(MarginCacheIndex which, const MarginCache& cache) { _marginsCached[which] = cache; }

    bool isHostLayer() const { return _hostFlag; }
    void setHostLayer(bool host) { _hostFlag = host; }
    bool isTextPathModified() const { return _textPathModified; }
    void setTextPathModified(bool modified) { _textPathModified = modified; }

    bool isLayoutDirty() const { return _layoutDirty; }
    /// Marks the layer for a new layout.
    void dirty() override;
    /// The element's own dirty state and the layout; with alsoGlyphs every
    /// glyph object is dirtied too.
    virtual void dirtyTextAndObjects(bool alsoGlyphs);
    bool isFinishedInitializing() const { return _finishedInitializing; }
    /// Shows the layer's drop shadow, render space and face-camera channels
    /// only for flattened text (and turns shape masks off on text that is
    /// not), marks the path channels flattened with the text, shows "Align
    /// To Path" only while the glyphs face the camera, tells the document
    /// and invalidates the layout; then the element's own. True when a
    /// hidden flag changed.
    bool updateHiddenChannels(bool announce) override;
    /// Whether the path channels were last marked flattened.
    bool arePathChannelsFlattened() const { return _pathChannelsFlattened; }

    // --- Render state and colours ----------------------------------------------------------------

    /// The time-independent hash: the node's, the string (when not empty),
    /// every text style's and paragraph style's static hash, the glyph
    /// simulation's.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited, bool withEffects) override;
    /// That, then the string again (not for a generator), the scroll
    /// position and the five margins at time zero, every text style's static
    /// hash again and the glyph simulation's.
    void calcStaticHash(KWSerializerWriteStream& stream, QVObjectList& visited) override;
    /// The state at the parameters' time: activity, flags, the root and
    /// properties, the layer channels that change how it renders, every
    /// kerning entry (offset, value) in offset order, the styles folder;
    /// effects, behaviours and referenced nodes; the string, scroll position
    /// and margins; every text style's state hash; the glyph simulation's.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params, QVObjectList& visited,
                          bool includeEffects) override;
    /// That, then the time (when the glyphs are simulated), the string,
    /// every text style's state hash and the glyph simulation's again.
    void calcHashForState(KWSerializerWriteStream& stream, const QVRenderParams& params,
                          QVObjectList& visited) override;

    // --- Scene membership, naming, evaluation ---------------------------------------------------

    /// Joins the scene (which registers the styles), the layer depending on
    /// every text style.
    void didAddToScene(QVScene* scene) override;
    /// Drops the styles' dependencies, then leaves the scene; nothing
    /// without a scene.
    void willRemoveFromScene(QVScene* scene) override;
    /// Deletes every style run.
    void willDeleteFromScene(QVScene* scene) override;
    /// Names of more than 30 characters are cut to their first 30; the layer
    /// then counts as named by the user.
    void setName(const KWString& name, bool withUndo = false) override;
    /// One frame of the scene; zero outside a scene.
    CMTime getNaturalDuration() override;
    /// Evaluates the position's X, Y and Z at the time; true.
    bool doEval(QVChannelBase* channel, const CMTime& t) override;
    /// Maps the point through the focused glyph's matrix while the glyph
    /// onscreen control is on (the first glyph's when the focus is past the
    /// last), else through the layer's matrix.
    void transform(KWVector3<double>& point, const QVRenderState& state) override;
    using QVLockingElement::transform;
    /// Centre and edge lines of the layer's selection bounds in film space
    /// (edges moved in by 1 at the left and bottom and 2 at the right and
    /// top on sides longer than 3).
    void createSnapSetForCamera(const VxCamera* camera, QVSnapSet& snaps, const QVRenderState& state, bool centers,
                                bool edges) override;
    /// Whether glow (drop shadow) is in use: the sequence set's folder or
    /// any text style's folder is enabled.
    bool isGlowEnabled(const CMTime& time) const;
    bool isTextDropShadowEnabled() const;
    /// Whether the font pop-up menu of the text inspector is open (outline
    /// images are keyed by it).
    bool isFontMenuOpen() const { return _fontMenuOpen.load(std::memory_order_acquire); }
    void setFontMenuOpen(bool open) { _fontMenuOpen.store(open, std::memory_order_release); }
    /// Whether glyphs are edited one by one: the main canvas of the layer's
    /// project window shows the glyph onscreen control and its tool is not
    /// the text tool (or it has none). Main thread only. A document without
    /// a project window answers what setGlyphOSCOn set (false unless set),
    /// which stands in for the canvas where there is none.
    bool isGlyphOSCOn() const;
    void setGlyphOSCOn(bool on) { _glyphOSCOn = on; }
    /// The colour conversions of the layer's glyphs (see the class).
    TXColorConversionCache& getColorConversionCache() { return _colorConversions; }
    /// One entry of the layer-bounds cache: the bounds at a time (seconds).
    struct QVBoundsCacheItem {
        virtual ~QVBoundsCacheItem() = default;
        double key = 0.0;
        KWRect<double> bounds;
    };
    static constexpr int kBoundsCacheCapacity = 5;
    /// The bounds that ignore the paragraph box, by time.
    const QVValueCache<QVBoundsCacheItem>& getBoundsCache() const { return _boundsCache; }

    // --- Layout ----------------------------------------------------------------------------------
    //
    // Lazy: every reader of glyph positions, lines or bounds calls doLayout
    // first; it returns at once when the text hash, the dirty flags and the
    // paragraphs' hashes show no change, and lays out again only the dirty
    // paragraphs. It holds the layer's lock for its whole run.

    /// Lays the layer out for the render state; answers 0. textHashOut,
    /// when given, receives the text hash.
    int doLayout(const QVRenderState& state, KWHash128* textHashOut = nullptr);
    /// Drops invalid glyph objects and lays out the dirty paragraphs at the
    /// width (0: no wrapping); true when one was laid out.
    bool doLayoutForParagraphs(double width, const QVRenderState& state);
    /// The hash of everything that changes the layout at the params' time
    /// (with includeLayoutChannels, the layer's layout channels too). The
    /// stream must hash (anything else throws std::bad_cast).
    KWHash128 getTextHashForState(KWSerializerWriteStream& stream, QVRenderParams& params,
                                  std::list<QVObjectManipulator*>& visited, bool includeLayoutChannels);
    /// Removes the invalid glyph objects from the vector and the map.
    void clearInvalidTextObjects();
    /// Lets every glyph object go (and the lookup by character); every
    /// paragraph is laid out again.
    void releaseTextObjects();
    /// Marks the glyph objects at vector positions [start, start + length)
    /// invalid (held to the vector).
    void invalidateTextObjectsInRange(const KWRange& range);
    /// Maps every character to the glyph object that holds it.
    void populateTextObjectForCharIndexCache();
    /// Renumbers the glyph objects of a paragraph that was not laid out
    /// again after an earlier one was.
    void updateTextStateInParagraph(unsigned paragraph);
    /// "debugTextObjects()" and each glyph object's characters, on standard
    /// output.
    void debugTextObjects() const;

    /// Lays out one paragraph (0 width: no wrapping).
    void doLineLayout(unsigned paragraph, double width, const QVRenderState& state);
    /// The length of the line from start: the typesetter's suggestion, at
    /// least one composed character while start lies inside the paragraph.
    virtual std::int64_t suggestLineBreak(const TSTypesetter& typesetter, std::int64_t start,
                                          std::int64_t paragraphOffset, double width);
    /// The caret positions of one line of a paragraph, appended to points.
    void addCaretInsertionPoints(const TSLine& line, TXParagraphStyle& style, std::vector<std::uint64_t>& points);
    /// The caret row of a one-line paragraph (type and path layout), read
    /// from a line of the measuring copy of attributed.
    void computeCaretInsertionInfo(const TSAttributedString& attributed, TXParagraphStyle& style);

    /// Stacks the lines and places every glyph for the state's time.
    int doMotionLayout(const QVRenderState& state);
    /// The box of the stacked lines of the last layout (each line as high
    /// as its ascender less its descender, as wide as its paragraph, stacked
    /// by the line spacing and the margin scale); the caller's box stays as
    /// it was for an empty string. z spans the front and back faces of each
    /// paragraph's glyphs and 0. withAlignmentOffset moves the box by the
    /// layer's alignment offset once the margin method has its margins.
    void getTypographicBox(KWBox<double>* box, const QVRenderState& state, bool withAlignmentOffset);
    /// Whether the margins of a margin method (paragraph, scroll, crawl) are
    /// set up; false for the other methods.
    bool marginsInitializedForMethod(int method) const;
    /// The typographic box as a rectangle (x, y, width, height).
    KWRect<double> getTypographicBounds(const QVRenderState& state);
    /// The typographic rectangle of all lines into rect (left unchanged for
    /// an empty string); with applyAlignmentOffset and the method's margins
    /// cached, moved by the alignment offset.
    void getTypographicBounds(KWRect<double>* rect, const QVRenderState& state, bool applyAlignmentOffset, bool);
    /// Where the text block sits for the layout method: inside the margin
    /// box at the top, middle or bottom for paragraph and scroll, ending at
    /// the right margin on the bottom margin for crawl, 0 otherwise.
    virtual void getAlignmentOffset(double& ax, double& ay, const QVRenderState& state);
    /// The offset of one paragraph for its alignment (alignX and alignY: the
    /// layer's offset, or -1 to compute it here).
    void getAlignmentOffsetForParagraph(TXParagraphStyle* paragraph, double* ax, double* ay, int alignment, int method,
                                        double alignX, double alignY);
    /// The first paragraph's baseline segment.
    void getBaseline(KWVector2<double>& start, KWVector2<double>& end, const QVRenderState& state);
    /// The union of the line image boxes, stacked.
    KWRect<double> _getImageBoundsFromParagraphs(const QVRenderState& state);
    /// The top of the first line's glyph images (0 without a line).
    double _getTopImageBoundForFirstLine(const QVRenderState& state);
    /// The first line's ascender above the top of its glyph images.
    double _getDiffBetweenTopImageBoundAndTopTypographicBound(const QVRenderState& state);
    /// Scaling to both margins with a margin method while the application
    /// shrinks text by its image bounds: the paragraph box then aligns the
    /// glyph images rather than the typographic lines.
    bool _alignTextToParagraphBoxUsingImageBounds() const;
    /// The application's switch to shrink text by its image bounds (off
    /// unless the application turns it on), shared by all layers.
    static bool _shouldAutoShrinkTextUsingImageBounds();
    static void setShouldAutoShrinkTextUsingImageBounds(bool on);
    /// Offsets every style's baseline channel by delta (its keys and
    /// initial value) and marks the one-time baseline correction done.
    void adjustTrixBaselines(double delta);
    /// The rectangle of the word (as the word tokenizer finds it) that holds
    /// a character: the union of its glyphs' typographic or image bounds of
    /// positive size at their base positions. Cached by word index (a
    /// character outside words counts as word 0) and kind until the next
    /// layout pass; (0, 0, -1, -1), not cached, when no word holds it.
    KWRect<double> getWordBounds(std::uint32_t charIndex, bool typographic);
    /// The rectangle of the first line of the paragraph that holds the
    /// character at the time: the paragraph's width, and the line's height
    /// (ascender to descender, or in image mode the extent of the
    /// paragraph's visible glyphs) with its top where the lines before it
    /// and their spacing put it, from 0 at the first line's top.
    /// (0, 0, -1, -1) when no paragraph holds it. A paragraph without a
    /// visible glyph takes its typographic extent in image mode too.
    KWRect<double> getLineBounds(std::uint32_t charIndex, const CMTime& time, bool typographic);
    /// The vector position of the glyph object that holds the character,
    /// or the vector's size when none does.
    std::size_t getTextObjectIterWithCharOffset(std::uint64_t charIndex);
    /// The glyph object the character-index cache holds for the character;
    /// throws std::out_of_range when it holds none.
    std::shared_ptr<TXTextObject> cachedTextObjectForCharIndex(std::uint32_t charIndex) const;
    /// The index of the word that holds the character (0 outside words).
    unsigned getWordIndex(std::uint32_t charIndex);
    /// While the 3D render graph is built, the glyph volumes it measured,
    /// by glyph-object index; a glyph without an entry gets an empty box.
    /// False, box unchanged, at other times.
    bool getTextObjectTypographicVolumeFromMap(KWBox<double>& box, unsigned index);
    bool getTextObjectVolumeFromMap(KWBox<double>& box, unsigned index);
    /// Starts (with empty maps) or ends the glyph-volume maps of a 3D
    /// render-graph build.
    void beginGlyphVolumeMaps();
    void endGlyphVolumeMaps();
    /// The 3D build's measure of the glyphs: unless both maps exist, makes
    /// them and stores the image and typographic volumes at the time of
    /// every glyph that is not a tab, line feed or white space.
    void fillGlyphVolumeMaps(const CMTime& time);
    /// The union of the non-white-space glyph volumes of the word that holds
    /// the character, at the glyphs' base positions (typographic or image).
    KWBox<double> getWordVolume(std::uint64_t charIndex, bool typographic);
    /// The same over the paragraph that holds the character, at the time;
    /// during a 3D render-graph build the measured volumes stand in.
    KWBox<double> getLineVolume(std::uint64_t charIndex, const CMTime& time, bool typographic);
    /// The glyphs' image rectangles in the layer's space (white space with
    /// no height; a final line feed adds the cursor rectangle of the new
    /// line), whatever the paragraph box; cached for the last 5 times laid
    /// out, under a mutex of its own, emptied by dirty(). (0, 0, -1, -1)
    /// before the layer has finished initialising.
    KWRect<double> getBoundsIgnoringParagraphMargins(const QVRenderState& state);
    /// The layer's bounds in layer space: the paragraph box of a paragraph
    /// layer that reports it, else the union of its glyphs' rectangles of
    /// the state's bounds mode carried through their transforms (line feeds
    /// and trailing spaces before a break left out), less the scroll
    /// position. Cached against the layout's hash, the paragraph-box switch
    /// and the bounds mode; empty before the layer finished initialising.
    void getOriginalBounds(KWRect<double>& rect, const QVRenderState& state) override;
    /// Forgets the cached original bounds: the next query measures again.
    void invalidateCachedOriginalBounds() { _cachedTypographicBounds.width = _cachedTypographicBounds.height = -1; }
    /// Whether original bounds are cached for the next query.
    bool hasCachedOriginalBounds() const { return !_cachedTypographicBounds.isEmpty(); }
    /// The glyphs' attribute boxes through m × the layer's transform × each
    /// glyph's transform; false before the layer finished initialising.
    bool getProjectedBounds(KWRect<double>* rect, const KWMatrix44Tmpl<double>& m,
                            const QVRenderState& state) override;
    KWRect<double> getBoundsForLinkBehavior(const QVRenderState& state) override;
    /// The layer when a film point hits one of its glyphs (the face, the
    /// outline, the glow or the drop shadow, projected through the camera),
    /// else null: hitCheckWithTransform with the box of a selected layer.
    QVSceneNode* hitCheck(const KWVector2<float>& point, const QVRenderState& state, const VxCamera* camera,
                          KWVector3<double>& hitPoint, std::uint32_t flags) override;
    /// Flags 4 (a selected layer is never hit) and 2 (only when active). A
    /// selected layer, with boxWhenSelected, is hit through its local volume;
    /// an empty hosted layer through its hit-check volume. With transform,
    /// each glyph is taken through it instead of the layer's transform.
    virtual QVSceneNode* hitCheckWithTransform(const KWVector2<float>& point, const QVRenderState& state,
                                               const VxCamera* camera, KWVector3<double>& hitPoint,
                                               std::uint32_t flags, bool boxWhenSelected,
                                               KWMatrix44Tmpl<double>* transform);
    /// The cursor offset for a film point after a layout: the character of
    /// the glyph whose quadrilateral holds the point (else of the nearest
    /// quadrilateral centre, the earlier glyph at a tie); on a glyph's far
    /// side (by the side of the point, the polygon's winding and the run's
    /// direction) the offset after its composed character, leading false.
    unsigned long getOffset(const KWVector2<float>& point, const QVRenderState& state, bool* leading,
                            VxCamera* camera, unsigned attribute, KWMatrix44Tmpl<double>* transform, bool* direct);
    /// The character of the glyph under (or nearest to) a film point, for
    /// one attribute or all (5), without a layout first.
    virtual unsigned long getDirectOffset(const KWVector2<float>& point, const QVRenderState& state, bool* leading,
                                          VxCamera* camera, unsigned attribute, bool* direct);
    /// Moves the cursor to the offset under a film point (0 without text).
    void setCursorPosition(const KWVector2<float>& point, const QVRenderState& state, VxCamera* camera,
                           KWMatrix44Tmpl<double>* transform);
    /// Where the cursor of an empty layer stands in layer space: the origin
    /// for type and path; else at the top margin, less the insertion size
    /// for horizontal text, and at the left margin, the middle or the right
    /// one by the paragraph's alignment (the right margin for vertical text).
    void getCursorOrigin(double& x, double& y);
    /// The cursor of an empty layer in layer space: from the origin,
    /// down by the insertion face's descent and leading and up by its
    /// ascent (vertical text: one size to the left of it). Unchanged when
    /// the style has no face.
    void getCursorPositionAtOrigin(KWVector3<double>& bottom, KWVector3<double>& top);
    /// The ends of the caret for cursor index c in layer space: at the
    /// leading or trailing edge of its glyph's pinned typographic box, on
    /// the empty line after a final line feed, or at the origin of an
    /// empty layer. False past the end or without a glyph.
    bool getCursorPositionInLocalSpace(unsigned c, QVRenderParams& params, KWVector3<double>& bottom,
                                       KWVector3<double>& top, bool leading);
    /// The same at the selection end while marked text is being composed,
    /// else at the selection start.
    bool getCurrentCursorPositionInLocalSpace(QVRenderParams& params, KWVector3<double>& bottom,
                                              KWVector3<double>& top, bool leading);
    /// The bounds the canvas hit-tests the layer by: the element's bounds
    /// (the editable layer gives an empty one a box to click).
    virtual void getBoundsForHitCheck(KWRect<double>* rect, const QVRenderState& state);
    /// The layer's 3D extent in layer space: glyph volumes of a 3D layer,
    /// glyph rectangles (z 0) of a flat one, the paragraph box of a flat
    /// paragraph layer; cached like getOriginalBounds.
    void getLocalVolume(KWBox<double>& box, const QVRenderState& state) override;
    /// getLocalVolume, except for a type or path layer holding only white
    /// space, which answers its hit-check bounds.
    void getLocalVolumeForHitCheck(KWBox<double>* box, const QVRenderState& state);
    /// The layer's scale in x and y, behaviours included.
    using QVLockingElement::getResolution;
    void getResolution(double& x, double& y, const QVRenderState& state);
    /// Whether an enabled link behaviour of another text layer of the scene
    /// reads this layer's string.
    bool isLinkBehaviorTextSource() const;
    /// Refreshes the objects linked to this layer.
    void didReplaceString();
    /// The size at t of the style of the first run holding character c (the
    /// last run when none does), divided by 100.
    double getSeqPosScaleForChar(std::uint32_t c, const CMTime& t) const;
    /// The rectangle of the cursor on the empty line after the line feed
    /// of `glyph`.
    KWRect<double> getCursorRectForNewline(const TXTextObject& glyph, const CMTime& time);
    /// The layer's line starts (lines 2, 3, ...) from the paragraphs.
    void updateLineBreaks();
    /// One break per paragraph end; the line count stays.
    void updateLineBreaksByHardLine();
    /// The break array's element buffer (null when empty) and its count; 0
    /// without out.
    unsigned getLineBreaks(const std::uint64_t** out) const;
    unsigned getNumLineBreaks() const { return 0; }
    static bool isLineBreak(std::uint64_t offset, const std::uint64_t* breaks, unsigned count);
    /// The start offset of a line (0 for line 0 and for lines past the
    /// array).
    std::uint64_t getLineOffset(long line) const;
    void computeLineOffsets(unsigned line, unsigned lineCount, const std::uint64_t* breaks, std::uint64_t* start,
                            std::uint64_t* end) const;
    void getLineOffsets(unsigned line, std::uint64_t* start, std::uint64_t* end) const;
    /// The line that holds a character offset (the last line past the end).
    unsigned getLine(std::uint64_t offset) const;

    /// The glyph objects in layout order.
    const std::vector<std::shared_ptr<TXTextObject>>& getTextObjects() const { return _textObjects; }
    /// The glyph object that holds a character (null when none).
    std::shared_ptr<TXTextObject> getTextObjectForCharIndex(std::uint32_t charIndex) const;
    /// The composed character that holds a character offset.
    TXComposedCharacter getComposedCharacter(std::uint32_t offset) const;

    /// The layer's per-time glyph positions, path rotations and layout
    /// hashes, made on first use (guarded by the layer's lock).
    TXTimeGlyphPropertiesMap* timeGlyphPropertiesMap();
    /// Glyph positions and path rotations by time and glyph index (the
    /// last few times laid out are kept).
    KWVector3<double> getPosition(const CMTime& time, std::uint32_t glyph) const;
    void setPosition(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& position);
    KWVector3<double> getPathRotation(const CMTime& time, std::uint32_t glyph) const;
    void setPathRotation(const CMTime& time, std::uint32_t glyph, const KWVector3<double>& rotation);

    /// A 2D layer in scroll or crawl layout, or with "Text Layout Flatten"
    /// on.
    bool isFlattened() const override;
    /// The drop-shadow folder is switched on and the text is flattened:
    /// the element's shadow falls from the layer's one image. The folder's
    /// hidden flag follows flattening only when the hidden channels are
    /// refreshed, and a script, an undo or a style made 3D changes
    /// flattening without that.
    bool isDropShadowEnabled() const override;
    /// Pinning by the four corners and cropping are offered where the
    /// element offers them, and only for flattened text: text laid out
    /// glyph by glyph has no one image to pin or crop.
    bool canFourCorner() const override;
    bool canCrop() const override;
    /// The feature's own switch, where it is offered. The folders' hidden
    /// flags follow flattening only when the hidden channels are refreshed
    /// (see isDropShadowEnabled), so they do not decide here.
    bool isFourCornerPinned() const override;
    bool isCropped() const override;
    double getInlineMarginScale() const { return _inlineMarginScale; }
    double getBlockMarginScale() const { return _blockMarginScale; }
    double getMaxLineWidth() const { return _maxLineWidth; }
    // Hooks of scrolling, scaling to margins, text on a path and simulation
    // layout, which the layout pass calls: until those are built they
    // change nothing.

    /// The scroll offset in pixels (0: no scrolling yet).
    virtual double getScrollPositionInPixels() const { return 0.0; }
    /// The scroll position (a fraction of the scrollable distance) and its
    /// setter, which answers the position kept; a layer that cannot scroll
    /// keeps none.
    virtual double setScrollPosition(double, bool) { return 0.0; }
    virtual double getScrollPosition() const { return 0.0; }
    /// Whether scrolling moves the text (not yet: false).
    virtual bool getEnableScroll() const { return false; }
    /// The layer's scroll switch as it was set, whatever the render or the
    /// scaling to margins make of it (a layer that cannot scroll: false).
    virtual bool isScrollEnabled() const { return false; }
    /// The scale of scaling to both margins at a time: "Text Layout Margin
    /// Scale" when the layer scales to both margins with a margin method or
    /// a link behaviour drives that channel (the lesser of the value and the
    /// channel's initial value when both hold); 1 otherwise.
    virtual double getBothMarginScale(const CMTime& time) const;
    /// Scrolls so that character c shows (the editable layer scrolls; a
    /// plain layer does not: 0). The layout pass serves a pending target
    /// with it once the glyphs are placed.
    virtual double scrollToFitCharOffset(std::uint32_t c, bool alignEnd, double margin);
    /// Whether the layout method may change: the first enabled scroll
    /// behaviour of the layer holds it unless it allows glyph animation.
    bool isLayoutChangeAllowed() const;
    /// Scales the text to all four margins: the linear search.
    virtual void scaleToBothMargins(const QVRenderState& state);
    /// Steps "Text Layout Margin Scale" by 0.01 (between 0.01 and 1) and
    /// lays the paragraphs out again until the text just fits between the
    /// margins across its lines; once per change of style sizes and faces.
    virtual void scaleToBothMarginsLinear(const QVRenderState& state);
    /// The hash of the search's inputs: each style's size and font face.
    KWHash128 calcMarginScaleHash(const CMTime& time) const;
    /// Forgets the last both-margins search, so that the next one runs even
    /// when the sizes and faces are those it searched with (an edit that
    /// sets the scale back to full size needs a new search).
    void forgetMarginScaleSearch();
    /// Whether an enabled link behaviour drives "Text Layout Margin Scale"
    /// from another text layer's margin scale.
    bool hasLinkedMarginScale() const;
    /// The scale-to-margins mode is 1, 2 or 3 with a margin method.
    bool shouldScaleToLRMargins() const;
    bool shouldScaleToTBMargins() const;
    bool shouldScaleToBothMargins() const;
    /// The host application's wish to search the both-margins scale by
    /// bisection; the layout pass then searches again only when a paragraph
    /// was laid out again. False without a host.
    bool shouldUseBinarySearchForScalingToBothMargins() const;
    /// The host application's wish to scale emoji glyphs to the cap height
    /// of the text around them. False without a host.
    bool scaleEmojiToCapHeight() const;
    /// The host application's questions: the handler set here (shared by
    /// all layers, not owned), else the application's; null without either,
    /// and every question then answers false.
    static void setHostApplicationDelegateHandler(const QVHostApplicationDelegateHandler* handler);
    static const QVHostApplicationDelegateHandler* getHostApplicationDelegateHandler();
    /// The emoji scale to the cap height, the baseline shift of emoji
    /// glyphs before that scale, and the font whose cap height they match
    /// (null until a line held emoji and other text).
    double getEmojiCapHeightScale() const { return _emojiCapHeightScale; }
    double getEmojiBaselineShift() const { return _emojiBaselineShift; }
    const std::shared_ptr<const TSFontAttribute>& getEmojiReferenceFont() const { return _emojiReferenceFont; }
    /// How many paragraph relayouts the last both-margins search ran.
    unsigned getLastMarginSearchSteps() const { return _lastMarginSearchSteps; }
    /// Whether a simulation behaviour other than the layer's built-in one
    /// acts at the time, on the layer or on one of its object folders.
    bool anythingToSimulate(const CMTime& time) const;
    /// Whether another scene node depends on the layer, or any on one of its
    /// ancestors.
    bool hasDependantNodes() const;
    /// With the path layout method, carries every glyph from its place on
    /// its line onto the path of "Text Layout Path Shape" at the time: the
    /// distance along the line becomes a distance along the path, the line
    /// offset an offset across it, and, when glyphs align to the path, each
    /// is turned to the path's direction at its centre.
    virtual void performLayoutWithPath(const CMTime& time);
    /// The length of the current path at a time: the spline's arc length,
    /// the ellipse's or rectangle's perimeter, the wave's arc length or the
    /// shape outline's length; 0 for no path.
    double getPathLength(const CMTime& time);
    /// Where one glyph of leading-edge distance d and advance w stands on
    /// the path at a time, and its rotations (written only where the shape
    /// gives them). inside runs closed paths backwards; up is the spline
    /// orientation's up vector.
    void getPathPosition(double d, double w, const CMTime& time, bool inside, KWVector3<double>& position,
                         double& rx, double& ry, double& rz, bool alignToText, KWVector3<double>& up);
    /// The same on the outline of a shape layer.
    void getPathPositionOnGeometry(QVRotoshape* shape, double d, double w, const CMTime& time, bool inside,
                                   KWVector3<double>& position, double& rx, double& ry, double& rz);
    /// The control points of the active spline (building the default paths
    /// first when it has none).
    unsigned getPathNumberOfVertices();
    /// The interpolation of both spline paths' components.
    void setPathType(unsigned type);
    /// "Text Layout Path Shape"; missing spline points come with the next
    /// layout.
    void setPathShape(unsigned shape);
    /// Empties the line path so the next layout builds it again from the
    /// text's bounds.
    void deletePathKeypoints();
    /// Whether the active spline ("Text Layout Line Path" for the open
    /// spline shape, else "Text Layout Loop Path") has control points.
    bool isPathInitialized() const;
    /// Builds the default spline paths that have no control points: a
    /// straight line path as long as the text (300 for no text), placed by
    /// the first paragraph's alignment, and a loop path that is a circle
    /// through the origin three eighths of the frame's smaller side across.
    void initializePaths(const KWRect<double>& bounds);
    /// When simulation behaviours act on the glyphs at the time, writes
    /// the simulated position and orientation of every base glyph into its
    /// glyph object (orientation as Euler angles in rotation order 4) and
    /// carries the other glyphs of each composed character along with their
    /// base glyph. Takes the layer's lock before the simulator's.
    virtual void performLayoutWithSimulationBehaviors(const CMTime& time);
    /// The layer's characters as a simulated many-body system.
    TXSimulationSystem& getSimulationSystem() const { return *_simulationSystem; }
    /// A text layer is simulated as a group of its glyphs: always true.
    bool isSimulationGroup() override;
    /// The layer's simulation system.
    QVSimulatedSystem* getSimulatedSystem() override;
    /// Whether a behaviour of the layer active at the time has the sequence
    /// channel with that ID switched on.
    virtual bool isStyleEnabledBySequenceBehavior(std::uint32_t channelID, const CMTime& time) const;
    /// The same over the first-generation text sequence behaviours (their
    /// isChannelEnabled).
    virtual bool isStyleEnabledByOldSequenceBehavior(std::uint32_t channelID, const CMTime& time) const;
    /// Whether the style's format scale changes the layout: the render
    /// graph's override while it is set; always for scroll and crawl; else
    /// "Text Layout Scale Affects Layout" at time zero.
    bool scaleAffectsLayout() const;
    /// Fixes scaleAffectsLayout's answer (the render-graph build holds it
    /// for the length of one build); clearScaleAffectsLayoutOverride lets go.
    void setScaleAffectsLayoutOverride(bool value);
    void clearScaleAffectsLayoutOverride();
    /// The margin scale of the text's x: scaling to the left and right
    /// margins with a margin method (paragraph, scroll, crawl) gives the
    /// block scale for vertical text and the inline scale for horizontal
    /// text; 1 otherwise. getYMarginScale is the same for scaling to the
    /// top and bottom margins, with the scales the other way round.
    double getXMarginScale() const;
    double getYMarginScale() const;
    /// The layer's font for a font name, through the font manager; null
    /// when there is none. Answers are kept for the build, so each name is
    /// asked for once (clearFontCache ends it).
    TXFont* getFont(const KWString& name) const;
    /// The credit-scroll spacing a scroll behaviour asks for: 0 none, 1 per
    /// line, 2 per paragraph.
    virtual int getAdaptiveLineSpacingMode() const { return _adaptiveLineSpacingMode; }
    /// Spreads the distance a credit scroll covers beyond what it must show
    /// over the gaps between lines (or paragraphs), as the layer's first
    /// enabled scroll behaviour with adaptive spacing asks, and places the
    /// glyphs again; without one, takes the spacing back to 0.
    void applyAdaptiveLineSpacing(const QVRenderState& state);

    /// How many paragraph layouts the layer has run (diagnostics).
    std::uint64_t getParagraphLayoutCount() const { return _paragraphLayoutCount; }

    const TXSequenceChannels& getSequenceChannels() const { return _sequenceChannels; }
    TXSequenceChannels& getSequenceChannels() { return _sequenceChannels; }

    // --- Icons ---------------------------------------------------------------------------------------

    KWString getIconName() const override;
    KWString getIconNameBW() const override;
    std::uint32_t getIconID() const override;

    // --- Channels -----------------------------------------------------------------------------------

    TXChannelString& getStringChannel() const { return *_string; }
    QVChannelEnum& getLayoutMethodChannel() const { return *_layoutMethod; }
    QVChannelEnum& getDirectionChannel() const { return *_direction; }
    QVChannelEnum& getAlignmentChannel() const { return *_alignment; }
    /// The horizontal and vertical alignment (373).
    TXChannelAlignment& getAlignmentCompound() const { return *_alignmentCompound; }
    QVChannelEnum& getJustificationChannel() const { return *_justification; }
    QVChannelDouble& getLeftMarginChannel() const { return *_leftMargin; }
    QVChannelDouble& getRightMarginChannel() const { return *_rightMargin; }
    QVChannelDouble& getTopMarginChannel() const { return *_topMargin; }
    QVChannelDouble& getBottomMarginChannel() const { return *_bottomMargin; }
    QVChannelDouble& getVersionChannel() const { return *_version; }
    QVChannelFolder& getPathFolder() const { return *_pathFolder; }

    // --- Project file ------------------------------------------------------------------------------

    /// The layer's margins, host and path flags, paragraph styles, styles,
    /// style runs and kernings, then the element's body.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// The scene node's factories, then each style's.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Lets the sequence set write its material layers' folders only when
    /// the first style writes its materials.
    void updateMaterialLayerFoldersWritten();
    /// Whether the first style writes its materials, so that sequence sets of
    /// this text (its own and its sequence behaviours') write the folders of
    /// the materials' layers.
    bool writesMaterialLayerFolders() const;
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;
    /// Completes the reading and repairs files of older versions. Style runs
    /// are made to cover the string from 0 without gaps or overlaps (runs of
    /// another file are clamped, empty ones after the first dropped unless
    /// the host flag is set, the last reaching the end) and a run naming no
    /// style of the layer takes the style of the run before it (the first
    /// style for the first run); each repair is reported with the load.
    bool parseEnd(KWSerializerReadStream& stream) override;

    /// A text generator writes neither style runs nor kernings.
    virtual bool isTextGenerator() const { return false; }
    /// Whether the layer draws its background rectangle (the timecode
    /// generator does; a plain text layer does not).
    virtual bool showBackgroundRect() const { return false; }

    /// Completes a layer after creation, copy or load: every style's root
    /// and its materials' roots take the layer's time extent and offset
    /// (the styles' with `noAnnounce` passed on, the materials' announced),
    /// the paths are reported as edited and measured again, and get Z keys
    /// where X has keys.
    virtual void didFinishInitializing(bool noAnnounce);
    /// Completes a layer after its scene is loaded: indices, paragraphs from
    /// the string when the file had none, runs reaching the paragraphs'
    /// total, soft line breaks, every paragraph dirty, the whole string
    /// selected.
    void didFinishLoadingIntoScene() override;
    /// Lengthens the last run so the runs cover the paragraphs.
    void validateStyleRunAndParagraphRanges();
    /// Puts the anchor point in the middle of the margin box (v: the top
    /// margin a text tool started from; flag: centre vertically whatever
    /// the top margin) and moves the position so the text stays in place.
    void centerAnchorPoint(double v, bool flag);
    /// The four margin channels' current values become their defaults.
    void setMarginDefaults();
    /// Whether the line path's keys carry normals: false without X keys,
    /// else true when some key of X, Y or Z at an X key's index has a
    /// normal of magnitude at least 1e-7.
    bool isPathNormalInitialized() const;
    /// Gives the keys of the line and the loop path their normals.
    void initializeNormals();
    /// Gives every key of a path position its normal: the path's direction
    /// at the key (from its neighbours) turned a quarter turn about Z,
    /// one component on each of the X, Y and Z keys at the same index;
    /// (0, 1, 0) where the path does not move.
    static void initializeNormalsForPath(QVChannelPosition3D& path);

    /// 0 nothing to adjust yet, 1 the baselines of old paragraph text are
    /// adjusted once at the next alignment, 2 nothing left to adjust.
    int getBaselineCorrectionState() const { return _baselineCorrectionState; }
    void setBaselineCorrectionState(int state) { _baselineCorrectionState = state; }
    /// Glyph pivots of 3D text placed as files of older versions expect.
    bool hasLegacyGlyphPivot() const { return _legacyGlyphPivot; }

    /// The source-object request a host puts into the string: the text after
    /// a leading marker of 16 characters ("@#$sourceObject_"); empty when
    /// there is none. The string is looked at once.
    KWString getSrcObjectStringRequest();
    bool isSrcObjectStringRequestNotEmpty();
    /// Stores the host's answer (under the layer's lock).
    void setSrcObjectStringResponseString(const KWString& response);
    KWString getSrcObjectStringResponseString() const;


    // --- Rendering (TXTextLayoutRenderGraph.cpp) -------------------------------------------------
    //
    // A layer that is not precomposed puts its glyphs straight into the
    // frame's scene: one group for the layer holding four attribute layer
    // groups (layer 0 drawn on top, the drop shadow always layer 3), one
    // glyph scene object per glyph and attribute. The per-build state below
    // lives from the start to the end of one build, under the layer's lock.

    /// Glyph attributes: 0 face, 1 outline, 2 glow, 3 drop shadow.
    static constexpr unsigned kNumAttributes = 4;

    /// The entry of the scene's build: nothing for an empty string or a
    /// layer the render state leaves out; a precomposed layer through the
    /// element's own chain, else the glyphs into the scene.
    void buildRenderGraph(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state) override;
    /// The layer group with its four attribute layer groups, added with the
    /// builder's add2d.
    void makeRenderGraphOfElements(const QVRenderParams& params, VxGraphBuilder& builder, QVRenderGraphState& state,
                                   bool forPrecompCamera) override;
    /// The layer as one image: a flattened 2D layer's `TXTextRender` (null
    /// when no glyph shows), else its layer group rendered by a renderer of
    /// its own; null for an empty string.
    KWPtr<VxImageSource> makeRenderImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                               bool forPrecompCamera) override;
    /// The layer group rendered as one image: by a renderer of its own with
    /// the precomposition camera (no depth of field) and a boundary around
    /// every glyph's pinned quads as that camera sees them; otherwise by a
    /// copy of the scene's builder, with the graph state's lights.
    KWPtr<VxImageSource> makeProjectedImageSource(const QVRenderParams& params, QVRenderGraphState& state,
                                                  bool forPrecompCamera) override;
    /// The layer's 3D text in the builder's graph: one solid group holding
    /// the layer's lights and, for every visible glyph, its extruded and
    /// bevelled mesh with its materials and its glow and drop shadow.
    void buildSolidScene(const QVRenderParams& params, VxGraphBuilder* builder, const QVRenderGraphState& state);
    /// buildSolidScene.
    void buildSolidRenderGraph(const QVRenderParams& params, VxGraphBuilder* builder, const QVRenderGraphState& state);
    /// The renderer material of one glyph from a layered material of its
    /// style: the material builds it for the glyph's size, bounds, character
    /// index and extrusion depth, the layer's position and shadow switch,
    /// the two matrices and the alpha given. A CPU render builds it as a GL
    /// render would (the solid renderer draws it in its own context). Null
    /// when the material builds no layered material.
    KWPtr<VxLayeredMaterial> makeLayeredMaterial(const QVRenderParams& params, const QVRenderGraphState& state,
                                                 const QVLayeredMaterial* material, const CMTime& time,
                                                 const KWMatrix44Tmpl<double>& matrixA,
                                                 const KWMatrix44Tmpl<double>& matrixB, const TXTextObject& glyph,
                                                 const VxMaterialAlpha& alpha, QVMaterialStatistics& statistics);
    /// 0 precomposed flat, 1 precomposed and partitioning the world, 2 into
    /// the scene (kept for the rest of a build while one runs).
    int getPrecompType(const CMTime& time);
    /// getPrecompType is not 2.
    bool isPrecomposed(const CMTime& time) override;
    // Media of the styles: the node's answer first, then every style's in
    // order (token lists remapped by the node once, the same copy passed to
    // every style); the first non-zero answer is returned.
    std::int64_t prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                              RBPrerollSync* sync) override;
    std::int64_t prerollEnd(const QVRenderParams& params, FLFrameRequest& request) override;
    std::int64_t setRate(const QVRenderParams& params, FLFrameRequest& request, double rate) override;
    std::int64_t scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request, QVScheduleTokenList* tokens) override;
    std::int64_t hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     FLFrameRequest& request) override;
    std::int64_t getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                FLFrameRequest& request) override;
    void pruneTokensAtTime(const CMTime& time, const char* reason) override;
    void pruneTokensExceptAtTime(const CMTime& time, const char* reason) override;
    void pruneAllTokens(const char* reason) override;
    /// The token list with every media time remapped by the node.
    QVTokenRequestList remapTokenList(const QVTokenRequestList& requests);

    /// The image source of a glyph's face: its render object painted in the
    /// colour when asked (a colour glyph keeps its own colours and never
    /// takes the mipmap road), blurred by the face blur, under its fill.
    KWPtr<VxImageSource> getVxImageSourceForFace(QVRenderParams& params, const std::shared_ptr<TXTextObject>& glyph,
                                                 const KWColor& color, bool* ok, bool colorize);
    /// The image source of a glyph's outline: the glyph stroked by the
    /// larger of 1 and size × width × 0.01 points when the style's outline
    /// method strokes (a colour glyph never does), else the glyph's image
    /// through the outline filter (grown less shrunk by the width), blurred
    /// by the outline blur, under its fill.
    KWPtr<VxImageSource> getVxImageSourceForOutline(QVRenderParams& params,
                                                    const std::shared_ptr<TXTextObject>& glyph, bool& outlineFlag,
                                                    const KWColor& color, double width, bool* ok, bool colorize);
    /// The image source of a glyph's glow: its render object (white, at the
    /// glow scale) scaled about the pivot (moved by the glow offset first
    /// for a layer below version 4 whose glow colour source is not 0),
    /// blurred and coloured by a glow filter when blurred, under its fill
    /// with the glow's scale and pivot.
    KWPtr<VxImageSource> getVxImageSourceForGlow(QVRenderParams& params, const std::shared_ptr<TXTextObject>& glyph,
                                                 const KWColor& color, double blurX, double blurY, bool* ok,
                                                 bool unused);
    /// A glyph blur of the two amounts (its base flag off); the caller sets
    /// its input.
    KWPtr<VxCachedGaussianBlur> makeGaussianBlur(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                                 double blurX, double blurY);
    /// The source under the attribute's fill: a gradient across the glyph's
    /// typographic box (scaled about the pivot for version 4 layers when
    /// asked); the source itself for a colour fill. Texture and media fills
    /// are named once and left as the source.
    KWPtr<VxImageSource> addFillSource(KWPtr<VxImageSource> source, TXTextObject* glyph, QVRenderParams& params,
                                       int attribute, bool applyScale, double scaleX, double scaleY, double pivotX,
                                       double pivotY);
    /// The texture fill of a glyph attribute: a decal (its input unset) of
    /// the style's texture, its centre at offset + (image width / 2, plus
    /// the image's x when positive; (typographic y + height) / 3), wrapped
    /// by the texture's setting, scaled about the pivot when asked of a
    /// version 4 layer; null when the attribute has no texture fill or the
    /// texture names no picture.
    KWPtr<TXTextureDecal> makeTextureDecal(const TXTextObject& glyph, const QVRenderParams& params, int attribute,
                                           bool applyScale, double scaleX, double scaleY, double pivotX,
                                           double pivotY) const;
    /// Whether a glyph image of rect may be cached: both sides within the
    /// largest texture for the depth (16384 while no GL context has been
    /// made in the process) and depth × 4 × width × height / 8 at most
    /// 4,194,304 bytes.
    static bool shouldCacheTexture(const KWRect<double>& rect, int depth, int virtualScreen);
    /// The maximum number of pixel rectangles the layer remembers.
    static constexpr std::size_t kRectCacheSize = 1000;
    /// Remembers the pixel rectangle of a cached glyph image: a new hash
    /// goes to the front (the oldest dropped past kRectCacheSize), a hash
    /// stored again moves to the front with its new rectangle.
    void addToRectCache(const KWHash128& hash, const KWRect<double>& rect);
    bool getCachedRect(const KWHash128& hash, KWRect<double>& rect) const;
    /// The remembered hashes, newest first.
    std::vector<KWHash128> getRectCacheOrder() const;
    /// A glyph image of the layer's image cache: a texture (GL) or a bitmap
    /// (the processor).
    struct CachedGlyphImage {
        std::shared_ptr<RSTexture> texture;
        std::shared_ptr<KWBitmap> bitmap;
        bool empty() const { return !texture && !bitmap; }
    };
    /// One image stored while the current render graph is built.
    struct NBNodeCacheEntry {
        std::shared_ptr<RSTexture> texture;
        std::shared_ptr<KWBitmap> bitmap;
        KWRect<double> rect;
        KWHash128 hash;
    };
    /// Whether a builder looks the attribute's image up in the caches: not
    /// at text quality 6, and not for the glow of a layer below version 4
    /// whose glow colour source is not 0.
    bool shouldCheckTextureCache(const TXTextObject* glyph, QVRenderParams& params, unsigned attribute);
    /// The attribute's image by its content hash (hash and the cache scale
    /// are filled in, hit or miss): first from the images stored in this
    /// build, then from the render cache when its rectangle is remembered.
    bool getCachedImage(TXTextObject* glyph, QVRenderParams& params, unsigned attribute, bool colorAnimated,
                        const KWMatrix44Tmpl<double>& glyphTransform, const KWMatrix44Tmpl<double>& pixelTransform,
                        CachedGlyphImage& image, KWHash128& hash, double& scaleX, double& scaleY, KWRect<int>& rect);
    /// The look-up half of getCachedImage for a given hash.
    bool getCachedImageForHash(const KWHash128& hash, const QVRenderParams& params, CachedGlyphImage& image,
                               KWRect<int>& rect);
    /// Renders node over rect with the agent's renderer (a bitmap on the
    /// processor, a texture otherwise), replaces node by a node of that
    /// image and, unless the renderer declines, stores it in the render
    /// cache, in this build's list and in the rectangle cache under hash.
    void cacheImage(const QVRenderParams& params, VxAgent& agent, NBRef<NBNode>* node, KWRect<int>& rect,
                    CachedGlyphImage& image, KWHash128 hash);
    /// A node of a cached image with its top-left pixel at rect's corner;
    /// empty for an empty image.
    NBRef<NBNode> makeNBTextureOrBitmapNode(const CachedGlyphImage& image, QVRenderParams& params,
                                            KWRect<int>& rect, VxAgent& agent);
    /// The texture half of makeNBTextureOrBitmapNode.
    static NBRef<NBNode> createTextureNode(const std::shared_ptr<RSTexture>& image, NBRenderer* renderer,
                                           const KWVector2<int>& origin);
    /// The images stored in the current build (oldest first).
    std::vector<NBNodeCacheEntry> getNodeCache() const;
    /// Empties this build's list (at the end of every render-graph build).
    void clearNodeCache();
    // Glyph attribute node builders: one glyph's face, outline, glow or
    // drop shadow as one image-graph node, culled against the agent's
    // region of interest, from the image cache or rendered from the
    // attribute's source at the cache scale (and cached when it may be),
    // coloured, and placed by P × G × F (pixel, glyph and four-corner
    // transforms) times the inverse cache scale, or, with a record given,
    // left where it is and the placement recorded. Empty when the attribute
    // does not show.
    NBRef<NBNode> buildNBNodeForFace(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                     VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record, unsigned inputIndex,
                                     bool contentHash, KWMatrix44Tmpl<double>& fourCorner,
                                     KWMatrix44Tmpl<double>& glyphTransform, KWMatrix44Tmpl<double>& pixelTransform,
                                     KWMatrix44Tmpl<double>& unscale, const TXTextObjectRenderProperties& properties,
                                     bool skipCache);
    NBRef<NBNode> buildNBNodeForOutline(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                        VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record, unsigned inputIndex,
                                        bool contentHash, KWMatrix44Tmpl<double>& fourCorner,
                                        KWMatrix44Tmpl<double>& glyphTransform,
                                        KWMatrix44Tmpl<double>& pixelTransform, KWMatrix44Tmpl<double>& unscale,
                                        bool& outlineFlag, bool skipCache);
    NBRef<NBNode> buildNBNodeForGlow(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                     VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record, unsigned inputIndex,
                                     bool contentHash, KWMatrix44Tmpl<double>& fourCorner,
                                     KWMatrix44Tmpl<double>& glyphTransform, KWMatrix44Tmpl<double>& pixelTransform,
                                     KWMatrix44Tmpl<double>& unscale, bool skipCache);
    NBRef<NBNode> buildNBNodeForDropShadow(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                           VxAgent& agent, std::shared_ptr<TXNimbrelGlyph> record,
                                           unsigned inputIndex, bool contentHash, KWMatrix44Tmpl<double>& fourCorner,
                                           KWMatrix44Tmpl<double>& glyphTransform,
                                           KWMatrix44Tmpl<double>& pixelTransform, KWMatrix44Tmpl<double>& unscale,
                                           bool skipCache);
    /// The outline's source pulled through a private agent under transform
    /// (the identity when null), painted unless uncolored or the outline is
    /// not colour-filled; dodOut receives the result's domain.
    NBRef<NBNode> outlineNodeFromTextObject(const std::shared_ptr<TXTextObject>& glyph, QVRenderParams& params,
                                            VxAgent& agent, bool& outlineFlag, double width, bool uncolored,
                                            const KWColor& color, const KWMatrix44Tmpl<double>* transform,
                                            KWRect<int>* dodOut);
    /// The image source of a glyph's drop shadow: its render object marked
    /// as a drop shadow (colorBaked and the colour stored in it), blurred
    /// by the shadow blur, under its fill, scaled by the shadow scale.
    KWPtr<VxImageSource> getVxImageSourceForDropShadow(QVRenderParams& params,
                                                       const std::shared_ptr<TXTextObject>& glyph,
                                                       const KWColor& color, bool* ok, bool colorBaked);
    /// Whether m is a non-zero multiple of the identity (within 1e-7).
    static bool isScaledIdentity(const KWMatrix44Tmpl<double>& m);
    // The flattened layer's passes (TXTextLayoutNimbrel.cpp): the layer's
    // image draws every glyph's attributes in four passes, back to front.
    /// The attribute (0 face, 1 outline, 2 glow, 3 drop shadow) of pass 0
    /// to 3 for the outline and glow layer orders: shadows always first;
    /// orders (0, 0) outline, glow, face; (0, 1) outline, face, glow;
    /// (1, 0) glow, face, outline; any other pair face, outline, glow.
    static unsigned attributeForPass(unsigned pass, int outlineOrder, int glowOrder);
    /// Whether an attribute's bounds b, grown by (gx, gy) and extra, at the
    /// glyph position (px, py), lie wholly outside the window of a crawl
    /// (left and right edges) or a scroll (top and bottom edges); the edges
    /// are the margins less the ticker or pan position.
    static bool isOutsideWindow(bool crawl, const KWRect<double>& b, double gx, double gy, double extra, double px,
                                double py, double left, double right, double top, double bottom);
    /// A multi-blend as blends of at most the processor's input count (a
    /// tile carries at most 16 inputs): the first holds the first inputs,
    /// each further one the one before (over) and the next inputs, so the
    /// layers blend in the same order. The blend itself when it fits.
    static NBRef<NBNode> foldBlend(NBGLMultiBlend& blend);
    /// The flattened layer's image for one render: every glyph's four
    /// attributes in four passes, back to front, joined in one
    /// `TXNimbrelNode` (on the GPU at text quality 0, or 2 for scroll and
    /// crawl) or in a multi-blend. Scroll, crawl and cropped paragraph
    /// layers crop the agent to their paragraph bounds. `objects` is not
    /// read: the layer's own glyphs are drawn. Runs under the layer's lock.
    NBRef<NBNode> getNimbrel(QVRenderParams& params, std::vector<std::shared_ptr<TXTextObject>>& objects,
                             VxAgent& agent);
    /// One pass of getNimbrel: the attribute of that pass of every glyph
    /// that shows, added to layerNode as input number counter (the counter
    /// counts what was added). `objects` is not read.
    void buildNBNodesForLayer(unsigned pass, QVRenderParams& params, VxAgent& agent, const NBRef<NBNode>& layerNode,
                              unsigned& counter, std::vector<std::shared_ptr<TXTextObject>>& objects);
    /// The layer's domain in the agent's image space (also kept as the
    /// cached domain): the paragraph bounds for scroll and crawl, else the
    /// union of every attribute of every glyph, clipped by the agent's
    /// object clip planes. The parameters are not changed. infinite (when
    /// given) is always false.
    KWRect<int> getDOD(const QVRenderParams& params, VxAgent& agent, bool* infinite = nullptr);
    const KWRect<int>& getCachedDOD() const { return _cachedDOD; }
    /// Whether a glyph colour changes over time: keyframes or behaviours on
    /// a solid colour (colour source 0) or on the opacity, or a sequence
    /// behaviour with the colour (for a solid colour), the opacity or the
    /// glyph opacity sequence channel enabled.
    bool isColorAnimated(const QVChannelColorNoAlpha& color, const QVChannelPercent& opacity, unsigned colorSource,
                         unsigned colorSequenceID, unsigned opacitySequenceID) const;
    /// The identity: the flattened layer's glyphs are placed by the agent.
    KWMatrix44Tmpl<double> calcObjectToEyeTransform(VxAgent& agent) const;
    /// The pixel-transform support of the layer's image: 0 when the render
    /// parameters fix the scale, else 6.
    int pixelTransformSupport(const VxRenderParameters& parameters) const;
    /// The scene object of the layer's background rectangle ("Background
    /// Rect"): the layer's original bounds in "Text Background Color".
    KWPtr<VxGeode> buildBackgroundGeode(const QVRenderParams& params, const QVRenderGraphState& state);
    /// The styles whose font is not installed.
    int getNumberOfMissingFonts() const;
    int getNumberOfMissingFonts() override { return std::as_const(*this).getNumberOfMissingFonts(); }
    /// The n-th missing font's name (counter counts the missing fonts met
    /// before it); false past the last.
    bool getMissingFontName(int n, int& counter, KWString& name) const;
    bool getMissingFontName(int n, int& counter, KWString& name) override
    {
        return std::as_const(*this).getMissingFontName(n, counter, name);
    }
    /// The same walk, giving the localised kind of what is missing.
    bool getMissingFontKind(int n, int& counter, KWString& kind) const;
    bool getMissingFontKind(int n, int& counter, KWString& kind) override
    {
        return std::as_const(*this).getMissingFontKind(n, counter, kind);
    }
    // --- Render preparation, media, search and notifications --------------------------------

    /// Whether a behaviour of the layer has "Text Sequence Channel Character
    /// Offset" switched on.
    bool hasSequenceCharacterOffset() const;
    /// Whether a behaviour of the layer has "Text Sequence Channel 3D" on
    /// (which makes the layer 3D).
    bool hasSequence3D() const;
    /// The type-on visibility in [0, 1] of composed character i at the time
    /// from "Text Layout Type On Start", "End" (both × the number of composed
    /// characters) and "Fade In".
    double computeTypeOnFactor(std::uint32_t index, const CMTime& time) const;
    /// The type-on visibility of a glyph of the layer at the time, worked
    /// out for that time (frames rendered side by side each see their own);
    /// scroll and crawl layouts keep the glyph's stored factor.
    double getTypeOnFactorOfGlyph(const TXTextObject& glyph, const CMTime& time) const;
    /// The composed-character index of a glyph (its first character's).
    std::uint32_t composedIndexOfGlyph(const TXTextObject& glyph) const;
    /// Under the lock: a host's answer to a source-object request replaces
    /// the string when it differs from it ignoring case and the render time,
    /// floored to the frame, lies within the layer's time extent (up to its
    /// last frame); an empty answer, or none, changes nothing. True when it
    /// was applied.
    bool applySourceObjectResponse(const QVRenderParams& params);
    /// A text layer takes shape masks only when flattened.
    bool acceptsShapeMasks() override;
    /// Image masks are held to stencils unless the layer is flattened.
    bool restrictImageMaskToStencil() override;
    /// The alert about masks switched off, with the text layers' reason.
    void displayMaskAlert() override;
    /// Effects apply in screen space unless the layer is flattened.
    bool areEffectsAppliedInScreenSpace() override;
    /// Material-layer sequence folders keep their identifiers on copy.
    bool shouldRenumberChannel(QVChannelBase* channel) override;
    /// The element's renumbering; then the layer's own motion-to-forces
    /// behaviour takes its new ID from the built-in counter instead, so that
    /// a duplicate or a pasted copy keeps to the built-in range as a new
    /// layer does (the map holds the ID it ends with).
    void renumberIDs(std::map<std::uint32_t, std::uint32_t>& oldToNew, bool flag) override;
    /// Opens the media the selection's style shows: the image nodes of its
    /// materials' layers for a 3D layer, else those its face, drop shadow,
    /// outline and glow textures name. 0.
    std::int64_t openMedia() override;
    /// For a 3D layer, the gradient channels of every material layer of
    /// every style (relative to the layer's root channel); none in 2D.
    void getCustomGradientChannels(std::vector<QVChannelRef>& channels) override;
    bool hasCustomGradientChannels() override;
    bool shouldDrawGradientOSC() override;
    /// Appends every paragraph's matches of text, in order (option bit 0
    /// matches case, bit 1 whole words only).
    void getSearchResults(std::vector<RBTextSearchResult>& results, const KWString& text, unsigned options);
    void clearSearchResults();
    bool hasAtLeastOneInstanceOf(const KWString& text, unsigned options);
    /// Flags 4 or 8 let the styles follow rig behaviours on their fonts.
    /// The layer hears its document's notifications from the moment it
    /// enters a scene until it leaves it.
    void notify(unsigned int flags) override;
    /// The document whose notifications the layer hears; null outside one.
    QVDocument* getObservedDocument() const { return _observedDocument; }
    /// Tells every style of the rig behaviours on its font channel that
    /// changed in this pass (all of them while a host has not made the
    /// document ready).
    void updateTextStyles();
    /// A rig behaviour on a style's font channel changed its snapshot: the
    /// style takes the snapshot's font and the text is laid out again. True
    /// when the behaviour drives a style's font.
    bool behaviorChangedState(QVBehavior* behavior) override;
    /// Under the lock: every paragraph dirty, and the layout.
    void didChangeDisplayAspectRatio() override;
    /// The number of glyphs the shaper makes of a string (ligatures off),
    /// in the default face.
    static std::uint32_t GetGlyphCountForString(const KWString& string);

    void setDisableMipMapsForOutlines(bool on) { _disableMipMapsForOutlines = on; }
    bool getDisableMipMapsForOutlines() const { return _disableMipMapsForOutlines; }
    // --- Reference glyph positions and render lookups -----------------------------------------

    /// The next solid-scene build recomputes the reference glyph positions
    /// (the text was edited or its format changed).
    void setRecomputeGlyphPositions() { _glyphPositionsDirty = true; }
    bool getRecomputeGlyphPositions() const { return _glyphPositionsDirty; }
    /// Some style's "Text Format Size" has keyframes or is driven by
    /// behaviours, so glyph sizes, and with them the reference positions,
    /// change over time.
    bool shouldRecomputeGlyphPositionsBecauseChannelsAreAnimated() const;
    /// Lays out a copy of the layer with everything that moves glyphs
    /// neutralised (tracking, monospace, format scale, kerning, type-on,
    /// behaviours, line spacing, alignment, direction) and keeps, per glyph
    /// of the copy, where it sits (y relative to its vertical centre) and
    /// the offset of its image. The copy lives on a detached scene: it is in
    /// no document list, posts no notification and records no undo, so this
    /// runs on a render thread under the layer lock. Clears the dirty flag.
    void recomputeGlyphPositions(const QVRenderParams& params);
    /// What the solid scene calls before it places glyphs: marks the
    /// positions dirty when glyph sizes animate, and recomputes them when
    /// dirty or when their count differs from the glyph count (a
    /// generator's string changes length without marking them).
    void updateReferenceGlyphPositions(const QVRenderParams& params);
    /// Per glyph, in glyph order: (x, y − vertical centre, z) of its
    /// position in the neutral layout.
    const std::vector<KWVector3<double>>& getReferenceGlyphPositions() const { return _referenceGlyphPositions; }
    /// Per glyph: (−half its image width, −its vertical centre).
    const std::vector<KWVector2<double>>& getReferenceImageOffsets() const { return _referenceImageOffsets; }
    /// The vertical centre of the last glyph of the neutral layout.
    double getReferenceCenterY() const { return _referenceCenterY; }
    /// The reference position and image offset of the glyph at `position`
    /// in the layer's glyph order; zeros past the lists' end.
    KWVector3<double> getReferenceGlyphPosition(std::size_t position) const;
    KWVector2<double> getReferenceImageOffset(std::size_t position) const;
    /// The build's per-glyph scales (filled by the 3-D build): false when
    /// there is no map (outside a build), leaving x, y, z alone; else the
    /// glyph's entry, a missing one added as (0, 0, 0).
    bool getTextObjectScaleFromMap(double& x, double& y, double& z, std::uint32_t glyphID);
    /// Starts (or ends, when null) the build's scale map; the build fills it
    /// with setTextObjectScaleInMap.
    void beginGlyphScaleMap();
    void endGlyphScaleMap();
    void setTextObjectScaleInMap(std::uint32_t glyphID, double x, double y, double z);
    /// The lighting the layer inherits at the time: the first element from
    /// the layer up whose "Channel Lighting" is 1 (lit) or 2 (unlit); 1 at
    /// the top.
    int getObjectLighting(const CMTime& time) const;
    /// Empties the per-build font cache of getFont.
    void clearFontCache() const;
    /// A layer drawn glyph by glyph is lit only as the element is when it
    /// does not render locally, and not while precomposed; a 3D layer's
    /// glyphs are never lit.
    void buildLighting(VxGeode& geode, const VxLightSet& lights, const QVRenderParams& params) override;
    /// The element's materials; a caster filters its cast shadows at text
    /// quality 6 only; a 3D layer casts and never receives.
    VxMaterialProperties buildMaterials(const QVRenderParams& params, const VxLightSet& lights,
                                        VxGeode& geode) override;
    /// The element's answer while precomposed, else 10 at text quality 6 and
    /// 1 at any other.
    double castShadowMaxScale(const QVRenderParams& params) override;
    /// The element's shadow bounds for a flattened layer only.
    void setShadowBounds(const QVRenderState& state, VxMaterialProperties& properties, VxGeode& geode) override;
    /// Only a flattened layer reflects (and only where the element can).
    bool canReflect() override;
    /// The element's preparation, then, under the lock: the layout for the
    /// render state, every glyph's type-on factor (not for scroll and crawl
    /// layouts), the styles' gradients at the render time, the host's answer
    /// to a source-object request (applySourceObjectResponse); the glyph
    /// count follows the layout.
    void prepareForRender(const QVRenderParams& params) override;
    /// 0 when getPrecompType at the state's time is 1, else 2.
    int getPrecompCameraType(const QVRenderState& state) override;
    /// Whether the layer's image comes out in film space: for text, flat or
    /// extruded, precomposed through the scene's camera and for local
    /// renders (a flattened layer answers as any element).
    bool doesTransformFromLocalToScreenSpace(const QVRenderParams& params) override;
    /// Whether the layer group of a build keeps the identity, its glyphs
    /// (and solids) standing in the layer's own space: for a precomposition
    /// camera, for a layer precomposed through a camera of its own, and for
    /// a render state that takes the layer's own space as the world;
    /// otherwise the group puts them where the layer stands in the scene.
    bool layerGroupKeepsLayerSpace(const QVRenderParams& params, bool forPrecompCamera);
    /// Depth of field and lighting never make local text precompose: the
    /// glyphs carry both themselves.
    bool dofOrLightingCausesLocalTextToPrecomp(QVRenderParams& params) const;
    /// Whether the glyph stands for white space or a line feed (no loop of
    /// the renderer draws those).
    static bool isRenderSkippedGlyph(const TXTextObject& glyph);
    /// The attribute that attribute layer `layer` (0 top) shows for outline
    /// order o and glow order g.
    static unsigned attributeAtLayer(unsigned layer, unsigned o, unsigned g);
    /// The same table counted from the bottom (layer 3 - layer); 0 for a
    /// layer of 4 or more.
    static unsigned getAttributeForLayer(unsigned layer, unsigned o, unsigned g);
    /// The group of one attribute layer; `counter` is the build's running
    /// index, shared by the four layers.
    KWPtr<VxGroup> buildRenderGraphForLayer(const QVRenderParams& params, const QVRenderGraphState& state, int layer,
                                            unsigned& counter, int compositeOrder);
    /// Sorts the layer's glyphs into glyph groups by plane (`_glyphGroups`):
    /// consecutive glyphs of one style join the current group while merging
    /// is allowed (not for path text) and it holds fewer than 512; any other
    /// glyph joins the first group of its plane with room, or opens one. The
    /// flags and numbers are not read.
    void generateGlyphPlanes(const QVRenderParams& params, bool, bool, double, double);
    void clearGlyphGroups();
    const std::vector<std::unique_ptr<TXGlyphGroup>>& getGlyphGroups() const { return _glyphGroups; }
    /// The group of one attribute layer drawn by glyph planes: one scene
    /// object per glyph group showing all its glyphs (a fixed-source drop
    /// shadow as an object of its own).
    KWPtr<VxGroup> buildRenderGraphForLayerAndPlanes(const QVRenderParams& params, const QVRenderGraphState& state,
                                                     int layer, unsigned& counter, int compositeOrder);
    /// Whether an attribute of the glyph is shown and can be drawn.
    bool isAttributeDrawn(const QVRenderParams& params, const TXTextObject& glyph, unsigned attribute) const;
    /// The glyph's scene object of one attribute, or null when the glyph
    /// does not show that attribute (or it cannot be drawn yet).
    KWPtr<VxGeode> buildSceneObjectForAttribute(const QVRenderParams& params, const QVRenderGraphState& state,
                                                const std::shared_ptr<TXTextObject>& glyph, unsigned attribute);
    /// The glyph's face, outline and glow objects (attributes 0, 1 and 2;
    /// the glow's blends in mode 8), each null when the glyph does not
    /// show it.
    KWPtr<VxGeode> buildSceneObjectForFace(const QVRenderParams& params, const QVRenderGraphState& state,
                                           const std::shared_ptr<TXTextObject>& glyph);
    KWPtr<VxGeode> buildSceneObjectForOutline(const QVRenderParams& params, const QVRenderGraphState& state,
                                              const std::shared_ptr<TXTextObject>& glyph);
    KWPtr<VxGeode> buildSceneObjectForGlow(const QVRenderParams& params, const QVRenderGraphState& state,
                                           const std::shared_ptr<TXTextObject>& glyph);
    /// The glyph's drop-shadow object: its shadow source placed by the
    /// glyph's transform, opacity 1, smooth edges off, no reverse order and
    /// none of the other objects' reflection and lighting; a style whose
    /// drop shadow has a fixed source moves it by (cos a, sin a) × distance
    /// through a `VxImageTransform` in its filter chain. Null when the
    /// glyph shows no drop shadow.
    KWPtr<VxGeode> buildSceneObjectForDropShadow(const QVRenderParams& params, const QVRenderGraphState& state,
                                                 const std::shared_ptr<TXTextObject>& glyph);
    /// A glyph scene object showing the source, placed by the glyph's
    /// transform.
    KWPtr<VxGeode> buildGlyphGeode(const KWPtr<VxImageSource>& source, const QVRenderParams& params,
                                   const QVRenderGraphState& state, const TXTextObject& glyph);
    void setGlyphGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state, VxGeode& geode);
    /// The glyph's transform in the layer's space for this build (identity
    /// inserted for a glyph that has none).
    const KWMatrix44Tmpl<double>& getGlyphTransform(std::uint32_t glyph);
    /// The outline and glow layer orders of a glyph at time zero: the
    /// layer's own "Text Outline Layer Order" ("Text Glow Layer Order")
    /// while that channel is enabled, else its style's (0 without one).
    std::int32_t getOutlineOrder(const TXTextObject& glyph) const;
    std::int32_t getGlowOrder(const TXTextObject& glyph) const;
    /// Both, for the glyph's own layer (0 when negative).
    static void getLayerOrders(const TXTextObject& glyph, unsigned& outline, unsigned& glow);
    /// Names, once per process on standard error, something of the text
    /// renderer that a glyph asked for and that is not drawn yet.
    static void noteNotDrawn(const std::string& what);
    int getLayerOrder(const TXTextObject& glyph, bool glowOrder) const;

protected:
    /// After the whole string was replaced: one run (the first, with its
    /// style) covers it, later runs go with their styles, and the paragraphs
    /// follow its line breaks.
    void followWholeString();

private:
    /// The glyph simulation's part of the hashes, made on the emptied
    /// stream; the stream is left holding it.
    KWHash128 simulationStaticHash(KWHashWriteStream& hash, QVObjectList& visited);
    KWHash128 simulationHashForState(KWHashWriteStream& hash, const QVRenderParams& params, QVObjectList& visited);

    // Steps of doLayout: with the scale-to-margins setting 1 (or 2), the
    // margin scale that fits the laid-out lines between the left and right
    // (top and bottom) margins, and the paragraphs laid out again by it.
    void fitToLeftAndRightMargins(int method, bool vertical, double left, double right, const QVRenderState& state);
    void fitToTopAndBottomMargins(int method, bool vertical, double top, double bottom, double width,
                                  const QVRenderState& state);

    // The steps of buildSolidScene.
    struct SolidGlyphPass;
    /// The layer's solid group: its IDs, name, render mode and shadow switches.
    KWPtr<VxSolidGroup> makeSolidGroup(const QVRenderParams& params, const QVRenderGraphState& state,
                                       const CMTime& local);
    /// The group's lights: the first style's lighting style, or one ambient
    /// light (and the group unlit) when lighting is not shown.
    void addSolidLights(const QVRenderParams& params, VxSolidGroup& group, const CMTime& time,
                        QVMaterialStatistics& statistics);
    /// One extrusion record for each glyph that shows: its jitter, transform,
    /// materials, extrusion and effects.
    void addSolidGlyphs(const QVRenderParams& params, const QVRenderGraphState& state, double pan, double ticker,
                        TXExtrude3DGlyphSequence& sequence, QVMaterialStatistics& statistics);
    /// The renderer materials of a glyph's record, made again only when the
    /// style, the opacity or a sequenced material asks for it.
    void addSolidGlyphMaterials(SolidGlyphPass& pass, TXExtrude3DGlyph& record, TXTextObject& glyph,
                                const std::shared_ptr<TXTextStyle>& style, double glyphOpacity,
                                const KWMatrix44Tmpl<double>& transform, std::size_t position);
    /// A glyph record's extrusion values, bevel profile, font and identity.
    void describeSolidGlyph(TXExtrude3DGlyph& record, TXTextObject& glyph, TXTextStyle& style,
                            const QV3DExtrusionProperties& extrusion, std::size_t position, const CMTime& time);
    /// Opens the builder's 3D pass for the solid group, through the render's
    /// camera when it has one, lit by the scene's lights when nothing above
    /// the layer chose lights; returns the builder's lights before.
    VxLightSet prepareSolidPass(const QVRenderParams& params, VxGraphBuilder& builder,
                                const QVRenderGraphState& state);
    /// Extrudes the records into the builder's current group, then gives the
    /// builder its lights back and leaves the group.
    void extrudeSolidGlyphs(const QVRenderParams& params, VxGraphBuilder& builder, TXExtrude3DGlyphSequence& sequence,
                            const VxLightSet& builderLights);
    /// Reports the glyphs the extruder made nothing of.
    void reportGlyphsThatDidNotExtrude(TXExtrude3DGlyphSequence& sequence);
    /// The 3D geode that shows the solids: unlit, casting and receiving no
    /// flat shadows, reflected.
    void setSolidGeodeProperties(const QVRenderParams& params, const QVRenderGraphState& state,
                                 VxGraphBuilder& builder);

    /// Finds the layer's channels in its object folder (a copy holds them
    /// already) and makes the missing ones, in the channel tree's order.
    void bindChannels();
    /// Puts the sequence channel set's folders after the sequence channel.
    void placeSequenceFolders();
    void addBuiltInBehavior();
    void readPlainTextFile(const KWString& text);
    /// Paragraph layout with margins from the frame of the layer's scene (or
    /// the current document's).
    void applyParagraphFrameMargins(double width, double height);
    /// The paragraph that holds offset: the first whose range holds it,
    /// else the last.
    std::size_t tabParagraphIndex(std::uint64_t offset) const;
    void forSelectedParagraphs(const std::function<void(TXParagraphStyle&)>& edit);
    /// Reports a repair of the reading with the load (line 0: none).
    /// Replaces the material channel sets and the materials' sequence folders
    /// with those of the first style's materials.
    void rebuildMaterialSequenceFolders();
    /// Gives every material of the style without a sequence ID the next free
    /// one and adds its per-glyph channel set.
    void addMaterialChannelSets(TXTextStyle& style);
    void noteRepair(std::uint64_t line, const KWString& text);
    /// The runs as the repairs of reading leave them.
    void repairStyleRuns();
    /// Under the lock: the recomputations that follow a change of the string.
    void recomputeStringIndices();
    /// The run holding a new piece of a split, with its own style copy.
    std::unique_ptr<TXTextStyleRun> makeSplitPiece(const TXTextStyle& style, std::uint32_t start,
                                                   std::uint32_t length);
    /// Index of the first paragraph with start <= o < end, else the last.
    std::size_t paragraphIndexHolding(std::uint64_t offset) const;
    /// A channel dropped while glyphs are edited one by one goes to the
    /// matching channel of every glyph-selected style (its value, or its
    /// keys with drop flag 2, at the scene's current time or else at the
    /// drop's). False when no style is selected (the element
    /// then takes the drop); otherwise *handled tells whether every style
    /// had a match (the styles before the first without one keep the drop).
    bool dropChannelOnGlyphStyles(QVChannelBase* channel, std::uint32_t flags, const CMTime& time, bool* handled);

    /// The glyph origin and bounds of one line's glyphs become glyph
    /// objects from firstGlyphIndex on; answers the line's metrics.
    /// While the host scales emoji to the cap height: the emoji stretches
    /// of a paragraph's string take the emoji font scaled so that their box
    /// is as high as the cap height of the text around them; the scale and
    /// the baseline shift that sets them on the baseline are kept.
    void scaleEmojiRunsToCapHeight(TSAttributedString& attributed);
public:
    /// The face a glyph drawn from another font than its style's keeps: the
    /// catalogue's face for that font when it is one of the text
    /// framework's typefaces, else the face of the backup interface font
    /// ("LucidaGrande", which the font catalogue answers with the
    /// interface's fallback family) when that is one; else none.
    static std::shared_ptr<QVFontFace> getSubstituteFontFace(QVFontManagerBase* fonts, const KWString& fontName);

private:
    TXLineMetrics applyCTLineDataToTextObjects(const TSLine& line, TXParagraphStyle& style, std::uint32_t firstGlyphIndex,
                                             const std::u16string& text, const std::u16string& display,
                                             const TSAttributedString& attributed, double lineOffset,
                                             const QVRenderState& state);
    void doParagraphLayout(TXParagraphStyle& style, const std::u16string& text, const std::u16string& display,
                           const TSTypesetter& typesetter, double width, const QVRenderState& state);
    void doTypeLayout(const TSLine& line, TXParagraphStyle& style, const std::u16string& text,
                      const std::u16string& display, const TSTypesetter& typesetter, double width,
                      const QVRenderState& state);
    /// The glyph objects outside every clean paragraph's glyph range become
    /// invalid.
    void invalidateObjectsOfDirtyParagraphs();
    /// The paragraph loop of the pass (width 0: no wrapping).
    bool runParagraphLoop(double width, const QVRenderState& state);
    double layerValue(std::uint32_t id, const CMTime& time) const;
    /// Every line's rectangle from the line metrics alone, in layout order:
    /// a paragraph's lines below each other (right to left when vertical), a
    /// crawl's paragraphs side by side; the lines of paragraphs without
    /// characters count too.
    void forEachLineRect(const CMTime& time,
                         const std::function<void(const TXParagraphStyle&, const KWRect<double>&)>& line) const;

    TXColorConversionCache _colorConversions;
    /// The bounds that ignore the paragraph box by time in seconds, oldest
    /// first, five at most; the cache has its own lock.
    QVValueCache<QVBoundsCacheItem> _boundsCache{kBoundsCacheCapacity};
    /// The bounds mode of the entry added last (read beside the cache's
    /// answers on any thread).
    std::atomic<std::uint32_t> _cachedBoundsMode{3};
    KWRect<double> _cachedTypographicBounds{0, 0, -1, -1};
    KWHash128 _cachedTypographicBoundsKey{};
    KWBox<double> _cachedTypographicBox;
    KWHash128 _cachedTypographicBoxKey{};
    /// Empties the two keyed layer caches (bounds and local volume).
    void clearLayerBoundsCaches();
    std::vector<std::shared_ptr<TXTextObject>> _textObjects;
    std::unordered_map<std::uint32_t, std::shared_ptr<TXTextObject>> _textObjectForCharIndex;
    /// Glyph objects of the paragraph being laid out, put into the vector
    /// in one insertion when it is done.
    std::vector<std::shared_ptr<TXTextObject>> _newTextObjects;
    KWHash128 _lastTextHash{};
    KWHash128 _lastStyleHash{};
    bool _lastStyleHashSet = false;
    bool _displayStringDirty = true;
    double _maxLineWidth = 0.0;
    double _inlineMarginScale = 1.0;
    // The document the layer observes while it is in a scene of it.
    QVDocument* _observedDocument = nullptr;
    std::atomic<bool> _scaleAffectsLayoutValid{false};
    std::atomic<bool> _scaleAffectsLayout{false};
    double _blockMarginScale = 1.0;
    std::vector<std::uint64_t> _lineBreaks;
    std::uint64_t _paragraphLayoutCount = 0;
    std::unique_ptr<TXTimeGlyphPropertiesMap> _glyphProperties;
    /// Word and line bounds by (first character, typographic), emptied by
    /// each layout pass.
    std::map<std::pair<unsigned, bool>, KWRect<double>> _wordBoundsCache;
    std::optional<std::map<unsigned, KWBox<double>>> _glyphImageVolumes;
    std::optional<std::map<unsigned, KWBox<double>>> _glyphTypographicVolumes;
    double _emojiCapHeightScale = 1.0;
    double _emojiBaselineShift = 0.0;
    std::shared_ptr<const TSFontAttribute> _emojiReferenceFont;

    TXChannelString* _string = nullptr;
    QVChannelEnum* _layoutMethod = nullptr;
    QVChannelEnum* _direction = nullptr;
    QVChannelEnum* _alignment = nullptr;
    TXChannelAlignment* _alignmentCompound = nullptr;
    QVChannelEnum* _justification = nullptr;
    QVChannelEnum* _anchorPosition = nullptr;
    QVChannelBool* _flatten = nullptr;
    QVChannelDouble* _leftMargin = nullptr;
    QVChannelDouble* _rightMargin = nullptr;
    QVChannelDouble* _topMargin = nullptr;
    QVChannelDouble* _bottomMargin = nullptr;
    QVChannelDouble* _version = nullptr;
    QVChannelFolder* _pathFolder = nullptr;
    bool _pathChannelsFlattened = false;
    QVChannelPosition3D* _linePath = nullptr;
    QVChannelPosition3D* _loopPath = nullptr;

    std::vector<std::unique_ptr<TXParagraphStyle>> _paragraphStyles;
    KWString _displayString;
    std::map<std::int64_t, double> _kernings;
    TXSelectionRange _selection;
    TXDiscontinuousSelection _glyphSelection;
    std::uint64_t _focusedGlyphIndex = 0;
    std::uint32_t _glyphCount = 0;
    std::vector<std::shared_ptr<TXTextStyle>> _styleList;
    std::vector<std::unique_ptr<TXTextStyleRun>> _styleRuns;
    bool _layoutDirty = true;
    KWHash128 _stateHashes[2]{};
    TXSequenceChannels _sequenceChannels;
    std::vector<std::uint64_t> _softLineBreaks;
    MarginCache _marginsCached[3];
    bool _hostFlag = false;
    /// A style is being dropped on the layer: its state record keeps the
    /// styles' contents.
    bool _styleDropping = false;
    bool _textPathModified = false;
    /// The inputs of the last completed both-margins search (zero: none).
    KWHash128 _marginScaleHash{};
    int _adaptiveLineSpacingMode = 0;
    unsigned _lastMarginSearchSteps = 0;
    std::map<std::uint32_t, TXComposedCharacter> _composedCharacters;
    // The glyphs as simulated bodies; made with the layer, gone before it.
    std::unique_ptr<TXSimulationSystem> _simulationSystem;
    std::uint32_t _composedCharacterCountIgnoringSpaces = 0;
    std::uint32_t _firstRunRightToLeft = 0;
    std::map<std::int32_t, TXDirectionalRun> _directionalRuns;
    std::map<std::int32_t, std::int32_t> _wordIndices;
    std::int32_t _numWords = 0;
    std::unique_ptr<TXWordTokenizer> _tokenizer;
    bool _cursorAtStart = false;
    bool _caretAtRunEdge = false;
    bool _markedText = false;
    std::uint32_t _pendingScrollCharOffset = kNoPendingScroll;
    bool _pendingScrollFlag = true;
    bool _nameIsExplicit = false;
    bool _glyphOSCOn = false;
    std::atomic<bool> _fontMenuOpen{false};
    std::int32_t _lineCount = 1;
    KWHash128 _boundsKey{};
    bool _finishedInitializing = false;
    /// Advanced by every legacy per-character element while reading.
    std::int32_t _legacyObjectCounter = -1;
    /// While set, the first style read replaces the layer's first style.
    bool _replaceFirstStyle = true;
    int _baselineCorrectionState = 0;
    bool _legacyGlyphPivot = false;
    /// What reading the layer's element noted for its repairs.
    std::uint64_t _readUnknownStyleRuns = 0;
    std::uint64_t _readFirstUnknownStyleRunLine = 0;
    std::uint64_t _readStyleRunsLine = 0;
    /// The string the indices were computed for at the end of reading
    /// (completion in the scene does not compute them again for it).
    KWString _readIndexedString;
    bool _readIndexed = false;
    int _srcObjectState = 0;
    KWString _srcObjectRequest;
    KWString _srcObjectResponse;
    // Per-build state of the renderer (under the layer's lock, touched only
    // by the thread that builds).
    bool _precompTypeValid = false;
    int _precompType = 2;
    /// Builds of this layer running on this layer's lock (nested ones
    /// count).
    int _buildDepth = 0;
    /// The thread building the layer's render graph; none between builds.
    /// Other threads asking the precomposition type work it out afresh.
    std::atomic<std::thread::id> _buildThread{};
    std::unique_ptr<std::map<std::uint32_t, KWMatrix44Tmpl<double>>> _glyphTransforms;
    /// The solid scene being built is seen by a precomposition camera: its
    /// glyphs stand in the layer's own space, precomposed or not
    /// (layerGroupKeepsLayerSpace).
    bool _solidSceneForPrecompCamera = false;
    /// The last answer of getDOD.
    KWRect<int> _cachedDOD{0, 0, -1, -1};
    /// Pixel rectangles of cached glyph images, and their hashes newest
    /// first (under the layer lock).
    std::map<KWHash128, KWRect<double>> _rectCache;
    std::deque<KWHash128> _rectCacheOrder;
    /// The images stored while the current render graph is built (under the
    /// layer lock).
    std::list<NBNodeCacheEntry> _nodeCache;
    bool _disableMipMapsForOutlines = false;
    /// The reference positions need recomputing (on for a new layer).
    bool _glyphPositionsDirty = true;
    std::vector<KWVector3<double>> _referenceGlyphPositions;
    std::vector<KWVector2<double>> _referenceImageOffsets;
    double _referenceCenterY = 0.0;
    /// getFont's answers during one build, missing fonts (null) included.
    mutable std::map<KWString, TXFont*> _fontCache;
    mutable std::mutex _fontCacheMutex;
    /// Per glyph identifier, the glyph's (x, y, z) scale during a 3-D build.
    std::unique_ptr<std::map<std::uint32_t, KWVector3<double>>> _glyphScales;
    /// The glyph planes of one attribute layer of a build.
    std::vector<std::unique_ptr<TXGlyphGroup>> _glyphGroups;
};

/// The first substance layer, in layer order, of the style's first material
/// that serves one of the facets (1 front, 2 front edge, 4 side, 8 back
/// edge, 16 back); null when that material is not layered or has none.
TX_EXPORT QVMaterialSubstanceLayer* GetTopmostSubstanceLayer(const std::shared_ptr<TXTextStyle>& style,
                                                            std::uint32_t mask);
/// A flat face colour becomes the solid colour of the front's plastic or
/// generic substance.
TX_EXPORT void Copy2DAppearanceTo3D(const std::shared_ptr<TXTextStyle>& style);
/// The front substance's solid colour becomes the flat face colour.
TX_EXPORT void Copy3DAppearanceTo2D(const std::shared_ptr<TXTextStyle>& style);

/// The path below a text style's root of the channel that a channel
/// dropped on glyph-selected text lands on, from the dropped channel's
/// dotted name: a style's channel keeps the name part after the style's
/// (up to the next dot); any other drops "Transform." and takes the first
/// name part, with the first "Position" read as "Offset".
TX_EXPORT KWString TXGlyphDropChannelPath(const KWString& name);

/// A glyph attribute's image painted for its colour source: a solid colour
/// that is animated is painted by `NbcTXColor` (the image is cached
/// uncoloured), any other colour whose alpha is not 1 faded by
/// `NbcTXAlpha`; otherwise the node itself. The colour is (r, g, b, a) in
/// the working space.
TX_EXPORT NBRef<NBNode> addNBColor(NBRef<NBNode> node, const KWColor& color, unsigned colorSource, bool animated);
