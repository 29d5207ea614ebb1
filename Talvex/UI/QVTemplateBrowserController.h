#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/TMMatrix.h>

#include <widgetry/WGOutlineView.h>

#include <runtime/PropertyList.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVProjectPreset;
class TMBrowserOutlineItem;
class TMCollection;
class TMCollectionHeader;
class TMDocument;
class TMManager;
class TMTheme;
namespace rt {
class Pasteboard;
class UserDefaults;
}

/// The template browser's controller: the outline of collection headers
/// and collections, the grid's templates (by collection, theme and search),
/// the selection kept between showings, and opening a template or a blank
/// document with the chosen settings. The window itself is laid out by the
/// interface; this is what it shows and does. Main thread only.
class QV_EXPORT QVTemplateBrowserController : public TMMatrixDataSource {
public:
    using DocumentList = std::vector<std::shared_ptr<TMDocument>>;

    static constexpr const char* kSelectedCollectionKey = "TemplateBrowserSelectedCollection";
    static constexpr const char* kSelectedCollectionTypeKey = "TemplateBrowserSelectedCollectionType";
    static constexpr const char* kSelectedDocumentKey = "TemplateBrowserSelectedDocument";

    /// What the settings pane chose for a blank document.
    struct NewDocumentChoices {
        /// Null: the custom item.
        std::shared_ptr<QVProjectPreset> preset;
        std::int64_t width = 1920;
        std::int64_t height = 1080;
        std::int64_t fieldOrder = 0;
        double pixelAspectRatio = 1;
        double frameRate = 29.97;
        bool ntsc = true;
        std::int64_t durationInFrames = 300;
        std::int64_t projection = 0;
    };

    /// What opening does in window mode: open a file, or an untitled
    /// document with the settings (the application's document controller).
    struct Opener {
        std::function<bool(const std::string& path)> openFile;
        std::function<bool(const rt::PropertyList::Dictionary& settings)> openUntitled;
    };

    QVTemplateBrowserController(TMManager& manager, rt::UserDefaults& defaults);
    ~QVTemplateBrowserController() override;
    QVTemplateBrowserController(const QVTemplateBrowserController&) = delete;
    QVTemplateBrowserController& operator=(const QVTemplateBrowserController&) = delete;

    TMMatrix& templateMatrix() { return *_matrix; }
    void setOpener(Opener opener) { _opener = std::move(opener); }
    NewDocumentChoices& choices() { return _choices; }

    // -- Modes ---------------------------------------------------------------
    bool isSheet() const { return _isSheet; }
    void willStartSheet();
    void willEndSheet();

    // -- Outline -------------------------------------------------------------
    /// Window mode: All, Blank, Recent, Compositions, its collections, then
    /// each further header followed by its collections. Sheet mode leaves
    /// out All and Recent.
    long numberOfRows() const { return long(_rows.size()); }
    TMCollection* itemAtRow(long row) const;
    long rowOfItem(const TMBrowserOutlineItem* item) const;
    void selectRow(long row);
    long selectedRow() const { return _selectedRow; }
    TMBrowserOutlineItem* selectedItem() const;
    TMCollection* selectedCollection() const;

    // -- Templates -----------------------------------------------------------
    void setSelectedTheme(std::shared_ptr<TMTheme> theme) { _selectedTheme = std::move(theme); }
    void setSearchText(std::string text);
    const DocumentList& templates() const { return _templates; }
    const DocumentList& searchFilteredTemplates() const { return _searchFilteredTemplates; }
    void refreshCollectionList();
    void refreshTemplateList(bool scan);
    /// Compositions, effects, generators, transitions and titles, in order.
    DocumentList allDocumentsWithTheme(const TMTheme* theme, bool scan);
    std::shared_ptr<TMDocument> selectedDocument() const { return _matrix->selectedObject(); }

    // -- The selection between showings --------------------------------------
    void storeSelection();
    void restoreSelection();

    // -- Opening -------------------------------------------------------------
    /// The new-document settings for a document and the current choices
    /// (the name decorated as the browser names new documents).
    rt::PropertyList::Dictionary newDocumentDictionary(TMDocument& document) const;
    /// Opens the selected document: false (a beep) without one, or when its
    /// header cannot be read. In sheet mode the settings become the default
    /// new document instead.
    bool openTemplate();
    /// "Open a Copy" while a compositions collection is selected, else "Open".
    std::string openButtonTitle() const;

    // -- Editing ---------------------------------------------------------------
    /// What a drop on the outline's row would do: copy, move or none.
    WGDragOperation validateDrop(const rt::Pasteboard& pasteboard, long row) const;
    /// Drops template files (each into a template folder of its own),
    /// templates (their folders copied when they are system ones, else
    /// moved) or a collection (its templates copied) on a collection; the
    /// lists are refreshed. False, with the reason in `error`, at the first
    /// failure (what was done stays).
    bool acceptDrop(const rt::Pasteboard& pasteboard, long row, std::string* error = nullptr);
    /// Whether the grid's Delete may delete the selected template.
    bool canDeleteSelectedDocument() const;
    /// Moves the selected outline item (from the outline) or the selected
    /// template (from the grid) to the Trash and refreshes the lists; false,
    /// with the alert's text in `message`, when it cannot.
    bool removeSelectedItem(bool fromGrid, std::string* message = nullptr);
    /// The text of the warning before a delete.
    std::string deleteWarningText(bool fromGrid) const;

    /// The theme pop-up's items: "Any Theme", a separator (""), the system
    /// then the user themes, a separator when there is a theme, "New
    /// Theme", and "Delete Theme" while a user theme is chosen. `selected`
    /// receives the chosen item (the theme named like `selectedThemeName`
    /// ignoring case, the last such), else 0.
    std::vector<std::string> themeMenuItems(const std::string& selectedThemeName, int& selected) const;

    /// While the browser is key, these application commands are off.
    static bool isApplicationCommandEnabled(const std::string& command);

    // -- The settings pane's rules -------------------------------------------
    static constexpr const char* kSelectedPresetTagKey = "TemplateBrowserSelectedPresetTag";
    static constexpr const char* kSelectedPresetIndexKey = "TemplateBrowserSelectedPresetIndex";
    struct PresetChoice {
        /// The chosen tag; empty or the custom identifier: the custom item.
        std::string tag;
        bool custom = false;
        /// A stored index was turned into this tag (written by choosePreset).
        bool migrated = false;
    };
    /// The preset chosen when the window shows: the default preset's tag,
    /// else the stored tag, else the visible preset at the stored legacy
    /// index (the tag is then stored in its place), else the regional
    /// default's tag.
    static PresetChoice choosePreset(const std::string& defaultPresetTag, rt::UserDefaults& defaults,
                                     const std::vector<std::string>& visiblePresetTags,
                                     const std::string& regionalDefaultTag);
    /// The duration field's frames after the rate changes from `oldRate` to
    /// `newRate`: the time is kept unless frames are shown; a rate that is
    /// not positive keeps the frame count.
    static std::int64_t durationAfterRateChange(std::int64_t frames, double oldRate, double newRate,
                                                bool framesDisplayed);
    /// Whether Open may proceed with these values.
    static bool areDurationAndResolutionValid(std::int64_t durationInFrames, bool custom, std::int64_t width,
                                              std::int64_t height);
    /// The custom pane after a control update: force 0 none, 1 hide, 2
    /// show; `blankSelected` a document without a file is selected,
    /// `fileSelected` one with a file; answers whether the pane shows.
    static bool customPaneVisibleAfterUpdate(int force, bool customItemSelected, bool blankSelected,
                                             bool fileSelected, bool visibleBefore);

    // -- Frame rates -----------------------------------------------------------
    /// The rate and NTSC flag of a frame-rate item; 29.97 NTSC outside the table.
    static void frameRateForIndex(int index, double& rate, bool& ntsc);
    /// The item of a rate: the table's rate within 0.01, else the nearest.
    static int frameRatePopUpIndexForFrameRate(double rate);

    // -- Grid data source ----------------------------------------------------
    std::size_t numberOfObjectsInMatrix(TMMatrix& matrix) override;
    std::shared_ptr<TMDocument> objectValueForIndex(TMMatrix& matrix, int index) override;
    bool showAll() const override { return false; }

private:
    TMManager& _manager;
    rt::UserDefaults& _defaults;
    std::shared_ptr<TMMatrix> _matrix;
    Opener _opener;
    NewDocumentChoices _choices;
    // Held so that a rescan that makes new collections leaves no row dangling.
    std::vector<std::shared_ptr<TMCollection>> _rows;
    long _selectedRow = -1;
    DocumentList _templates;
    DocumentList _searchFilteredTemplates;
    std::shared_ptr<TMTheme> _selectedTheme;
    std::string _searchText;
    bool _isSheet = false;
};
