#pragma once

#include <Talvex/TalvexExport.h>

#include <paramlink/QVCompoundChannel.h>

#include <kernwell/KWString.h>

#include <cstdint>

/// The compound font channel (family and typeface), with the font name it
/// stands for and whether that name is usable on this system.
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

    /// No parent folder, flags 0.
    QVChannelFontBase(QVFactory* factory, const KWString& name, std::uint32_t id);
    /// A copy of `other` (font name and validation state included), appended
    /// to `parent` unless it is null.
    QVChannelFontBase(const QVChannelFontBase& other, QVChannelFolder* parent);
    ~QVChannelFontBase() override;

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

private:
    KWString _fontName;
    std::int32_t _validationState = kValidationInitialized;
};
