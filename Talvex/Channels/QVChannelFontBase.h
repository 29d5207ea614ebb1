#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVChannelEnum.h>
#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWString.h>

#include <cstdint>
#include <memory>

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

    /// File form: the parameter element holds a "font" element with the font
    /// name and a "defaultFont" element with the default font name (the
    /// sub-channels are not written; a font is stored by name). A channel
    /// without a font name writes the default system font's name alone.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    bool parseBegin(KWSerializerReadStream& stream) override;
    /// "font": the name is validated (checkAndConvertToSystemFont) and kept,
    /// the family and typeface follow the face found, then didLoadFontName
    /// runs. "defaultFont": the default font name.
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

    const KWString& getFontName() const { return _fontName; }
    /// Stores a font name as it is (no check; the state is left alone).
    void setFontName(const KWString& name) { _fontName = name; }
    const KWString& getDefaultFontName() const { return _defaultFontName; }

    QVChannelEnum& getFamilyChannel() { return _family; }
    QVChannelEnum& getTypefaceChannel() { return _typeface; }

    /// Takes its defaults from a catalogue: the family enumeration's default
    /// becomes the position, in the catalogue's all-fonts collection, of the
    /// family named `fontName`; when the catalogue has a face for the name,
    /// the font name and the default font name become its save name; the
    /// validation state becomes 0.
    void init(QVFontManagerBase* manager, const KWString& fontName);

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

private:
    QVChannelEnum _family;
    QVChannelEnum _typeface;
    KWString _fontName;
    KWString _defaultFontName;
    std::int32_t _validationState = kValidationInitialized;
};
