#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Fonts/QVFontManagerBase.h>

#include <kernwell/KWSingleton.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class TXFont;
class TXCoreTextFont;

/// How a font name was resolved to a face.
enum class TXFontMatch {
    /// No face (the catalogue is empty).
    kNone,
    /// A face with exactly that PostScript name.
    kExact,
    /// An installed face of the family and style the name gives.
    kFamilyAndStyle,
    /// A stand-in face for a font of the original platform (Nimbus Sans for
    /// Helvetica, ...).
    kSubstitution,
    /// Nothing answers the name: the default font's face, else the backup
    /// font's, else the first face of the catalogue.
    kFallback,
};

/// The text framework's font catalogue: one process-wide instance. It
/// registers the fonts the framework's bundle carries, lists the installed
/// families into the all-fonts collection, files every face under its
/// PostScript name and under a font ID, makes faces on demand for fonts the
/// listing left out, falls back to default fonts for names nothing answers,
/// keeps its own default font and size keys, and marks the faces the GPU
/// curve shader may draw. Faces are TXCoreTextTypeface objects, each owning
/// its TXCoreTextFont.
///
/// A PostScript name resolves in this order: a face filed under it; the
/// installed face the font catalogue finds for it (exact name, family and
/// style, stand-in table), whose family's faces are then made; then the
/// default system font ("Helvetica"), then the backup font ("LucidaGrande"),
/// each tried once and the same way; then the first face filed. A face is
/// made once per PostScript name: asking again answers the face filed.
///
/// Threads: getInstance may be called from any thread (the first caller
/// builds the catalogue while the others wait); every read and change of the
/// catalogue holds the base's recursive font mutex.
class TX_EXPORT TXFontManager : public QVFontManagerBase, public KWSingleton {
public:
    /// The identifier of the text framework's bundle, whose resource folder
    /// "Fonts" holds the fonts registered at start-up.
    static constexpr const char* kBundleIdentifier = "org.plexa.Letterloom";

    /// One entry of the font tree of the library browser: the root, a
    /// collection, or a face. Every entry is read-only (flags 16).
    struct FontListEntry {
        KWString name;
        KWString displayName;
        /// Faces: the PostScript name, the family name and the style name.
        KWString fontName;
        KWString baseName;
        KWString styleName;
        std::uint32_t flags = 16;
        std::vector<FontListEntry> children;
    };

    /// The catalogue, made and filled on first use; null after cleanup.
    static TXFontManager* getInstance();
    /// The published instance (null before the first getInstance and after
    /// cleanup).
    static TXFontManager* _instance;

    /// An empty catalogue (getInstance publishes and fills it).
    TXFontManager();
    ~TXFontManager() override;

    /// registerCustomFonts, then the base's initFonts (once).
    void initFonts() override;
    /// Deletes the published instance.
    void cleanup() override;
    /// "TXFontManager::kDefaultFont" and "TXFontManager::kDefaultFontSize".
    KWString getDefaultFontKey() const override;
    KWString getDefaultFontSizeKey() const override;
    /// Files the face by save name and by font ID; every face given is a
    /// TXCoreTextTypeface.
    void addFontFace(std::shared_ptr<QVFontFace> face) override;
    /// The face for a PostScript name (see the class comment); empty only
    /// when the catalogue holds no face at all.
    std::shared_ptr<QVFontFace> getFontFace(const KWString& name) override;
    /// The same, saying how the name was resolved.
    std::shared_ptr<QVFontFace> getFontFace(const KWString& name, TXFontMatch* match);
    /// The face filed under the font ID; empty for none (and for 0).
    std::shared_ptr<QVFontFace> getFontFace(std::uint32_t fontID);
    /// The font of the face with that ID; null when none.
    TXFont* getCoreTextFont(std::uint32_t fontID);
    /// The font of the face getFontFace gives the name; null only for an
    /// empty catalogue.
    TXFont* getCoreTextFont(const KWString& name);

    /// The face filed under postScriptName when there is one; otherwise
    /// makes one with the next font ID (in the all-fonts collection's family
    /// familyName, made when missing, when addToFamily is set), files it and
    /// marks it curve-shader safe when the policy says so.
    std::shared_ptr<QVFontFace> createFontFace(const KWString& postScriptName, const KWString& familyName,
                                               const KWString& styleName, bool addToFamily);
    /// Lists the installed families (except those beginning with "." and
    /// a few excluded names) and makes their faces.
    void enumerateSystemFonts() override;
    /// Registers the fonts of the bundle's "Fonts" folder for this process,
    /// once per process; files that are not fonts are skipped silently.
    void registerCustomFonts();
    /// Registers every font file directly in `folder`, in name order;
    /// answers the number of faces added.
    static std::size_t registerFontsInFolder(const std::string& folder);

    /// Whether the face with that ID may be drawn by the curve shader.
    bool isCurveShaderSafe(std::uint32_t fontID);
    /// A copy of the set of curve-shader-safe font IDs.
    std::set<std::uint32_t> getCurveShaderSafeFontIDs();
    /// The number of faces filed by font ID.
    std::size_t getNumberOfFacesByID();

    /// The font tree: the root "System Fonts.localized", one child per
    /// collection (all fonts first), one grandchild per face of each family.
    FontListEntry buildFontList();

private:
    // One step of the name resolution, with the font mutex held: the face
    // filed under the name, or the installed face the font catalogue finds.
    std::shared_ptr<QVFontFace> resolveName(const KWString& name, TXFontMatch* match);

    std::set<std::uint32_t> curveShaderSafeFontIDs;
    std::map<std::uint32_t, std::shared_ptr<QVFontFace>> facesByID;
};
