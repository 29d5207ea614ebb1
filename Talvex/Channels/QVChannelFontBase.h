#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWMutex.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>
#include <mutex>

class QVFontCollection;
class QVFontFace;
class QVFontManagerBase;

/// The compound font channel (family and typeface), with the font name it
/// stands for and whether that name is usable on this system.
///
/// Sub-channels: the family enumeration ("Text Format Family", ID 1) and the
/// typeface enumeration ("Text Format Typeface", ID 2), both not saved and
/// with no items of their own (the pickers list the catalogue's). The
/// channel reaches its font catalogue only through the virtual hooks, which
/// each catalogue's channel overrides.
///
/// Validation state: 0 after the channel was initialised from the font
/// manager, 2 when the last font name checked was validated, 3 when the font
/// is missing.
class QV_EXPORT QVChannelFontBase : public QVCompoundChannel {
public:
    enum : std::int32_t {
        kValidationInitialized = 0,
        kValidationValidated = 2,
        kValidationMissing = 3,
    };

    enum : std::uint32_t {
        kFamilyChannelID = 1,
        kTypefaceChannelID = 2,
    };

    QVChannelFontBase(QVFactory* factory, const KWString& name, QVChannelFolder* parent, std::uint32_t id,
                      std::uint64_t flags);
    /// No parent folder, flags 0.
    QVChannelFontBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (font name and validation state included), appended
    /// to `parent` unless it is null.
    QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent);
    ~QVChannelFontBase() override;

    /// "CHChannelFont": the binding other code sees a font channel through.
    const char* getObjCWrapperName() const override;
    /// The controller classes of the channel's rows: the parameter column's
    /// (empty here; "QVFontController" for the core channel) and the label
    /// column's ("QVChanLabelController").
    const char* getParamControllerClassName() const { return _paramControllerClassName; }
    const char* getLabelControllerClassName() const { return _labelControllerClassName; }
    /// A copy of the base class without parent folder (the core channel
    /// clones to this class too; its hooks are the base's).
    QVChannelBase* clone() const override;
    /// The compound channel's copy, then the sub-channels (`copyID` passed
    /// on), both font names and the validation state of `other` when it is
    /// a font channel.
    bool copy(const QVChannelBase* other, bool copyID) override;
    /// The folder's assignment, then both font names and the state.
    bool assign(const QVChannelBase* other) override;
    /// The sub-channels' defaults become their current values; then the
    /// default font name becomes the save name of the typeface the defaults
    /// select, when that family exists.
    void setDefaultToCurrentValue();

    /// File form: the parameter element holds a "font" element with the font
    /// name and a "defaultFont" element with the default font name (the
    /// sub-channels are not written; a font is stored by name). A channel
    /// without a font name writes one "font" element, the save name of the
    /// typeface its sub-channels select at time zero (the default system
    /// font's name when the catalogue has no family).
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// "font": the name is validated (checkAndConvertToSystemFont) and kept,
    /// the sub-channels' values at time zero become its face's positions
    /// (the default system face's for a name the catalogue does not know),
    /// then didLoadFontName runs. "defaultFont": the default font name, and
    /// its positions become the sub-channels' defaults (values unchanged).
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

    /// Decides whether a font name is usable here: asks the font catalogue for
    /// the font of that name at 72 points (the size argument is not used).
    /// - No face, and the name does not begin with ".SF": state 3 (missing);
    ///   the name comes back unchanged.
    /// - Otherwise state 2 (validated). A face matched by its exact PostScript
    ///   name or by family and style gives that face's PostScript name. A name
    ///   beginning with ".SF" (a system font of the original platform) and a
    ///   name matched through the catalogue's substitution table come back as
    ///   asked, so that the project keeps its own font name.
    KWString checkAndConvertToSystemFont(const KWString& name, double size);
    /// Stores the name checkAndConvertToSystemFont returns as the font name.
    void validateAndSetFontName(const KWString& name);

    std::int32_t getValidationState() const { return _validationState; }
    void setValidationState(std::int32_t state) { _validationState = state; }
    /// The validation state is 3.
    bool isMissing() const { return _validationState == kValidationMissing; }
    /// The stored font name in state 2, otherwise the default system font's
    /// name.
    KWString getValidatedFontName() const;

    /// A copy of the font name: render threads read it (filters ask for
    /// their font parameters while they render) as the main thread sets it.
    KWString getFontName() const;
    /// Stores a font name as it is (no check; the state is left alone).
    void setFontName(const KWString& name);
    const KWString& getDefaultFontName() const { return _defaultFontName; }

    QVChannelEnum& getFamilyChannel() { return _family; }
    QVChannelEnum& getTypefaceChannel() { return _typeface; }

    /// Takes its defaults from a catalogue: the family enumeration's default
    /// becomes the position, in the catalogue's all-fonts collection, of the
    /// family named `fontName`; when the catalogue has a face for the name,
    /// the font name and the default font name become its save name; the
    /// validation state becomes 0.
    void init(QVFontManagerBase* manager, const KWString& fontName);

    /// Selects the face of a PostScript name (the default system face when
    /// the catalogue has none of that name): both sub-channels' defaults
    /// become its positions and the sub-channels are reset to them; then
    /// didSetFont.
    void setFontChannelWithName(const KWString& fontName);
    /// Records the typeface the sub-channels select at time zero as the
    /// font name and default font name, in state 2; nothing when no family
    /// is selected (an empty catalogue).
    void didSetFont();
    /// The positions of a name's face in `collection` (family) and in its
    /// family (typeface); a name the catalogue does not know takes the
    /// default system face's. False, with the outputs left alone, when there
    /// is no face or it has no family.
    bool getFontFamilyAndTypefaceIndicesWithFontName(const KWString& fontName, QVFontCollection* collection,
                                                     std::size_t* familyIndex, std::size_t* typefaceIndex);
    /// The same for getValidatedFontName.
    bool getFontFamilyAndTypefaceIndicesInCollection(QVFontCollection* collection, std::size_t* familyIndex,
                                                     std::size_t* typefaceIndex);
    /// The save name of the typeface at these positions of the catalogue's
    /// all-fonts collection (past-the-end positions take the last); empty
    /// when the collection has no family.
    KWString getSaveNameAtIndices(std::size_t familyIndex, std::size_t typefaceIndex);

    // Hooks to the catalogue. Without a catalogue of its own the core
    // channel answers the default system font's name and no collections or
    // faces.

    /// The default system font's name ("Helvetica").
    virtual KWString getDefaultSystemFont();
    /// The catalogue's all-fonts collection.
    virtual QVFontCollection* getSystemFonts();
    /// The catalogue's face for a name.
    virtual std::shared_ptr<QVFontFace> getFontFace(const KWString& name);
    /// The catalogue's default system face.
    virtual std::shared_ptr<QVFontFace> getDefaultSystemFontFace();
    /// Called when a font name was read from a project file. Does nothing.
    virtual void didLoadFontName();
    /// The mutex of the catalogue the hooks answer, held while the channel
    /// walks its collection (a text catalogue still grows); null for none.
    virtual KWRecursiveMutex* getCatalogueMutex();

protected:
    std::unique_lock<KWRecursiveMutex> lockCatalogue();
    void setParamControllerClassName(const char* name) { _paramControllerClassName = name; }

private:
    QVChannelEnum _family;
    QVChannelEnum _typeface;
    /// Written on the main thread only, always under _fontNameMutex.
    KWString _fontName;
    mutable std::mutex _fontNameMutex;
    KWString _defaultFontName;
    std::int32_t _validationState = kValidationInitialized;
    const char* _paramControllerClassName = "";
    const char* _labelControllerClassName = "QVChanLabelController";
};
