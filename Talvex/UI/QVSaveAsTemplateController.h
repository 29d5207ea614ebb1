#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class KWBitmap;
class QVObjCDocument;
class QVSaveManager;
class TMCollection;
class TMManager;
class TMTheme;
class WGButton;
class WGPopUpButton;
class WGTextField;

namespace ui {
class View;
class Window;
} // namespace ui

/// The sheet that saves the open project as a template: name, category (a
/// template collection of the project's kind), theme, unused media, preview
/// movie. The save builds "<collection>[/<theme>]/<name>/", collects the
/// media into it, writes "<name>.<ext>" there and renders the posters
/// ("small.png" 192 × 108, "large.png" 640 × 360) and the preview movie.
/// Made without a document, the controller only remakes the posters and the
/// movie of a template that was saved over.
class QV_EXPORT QVSaveAsTemplateController {
public:
    /// Category types of a save: 3 composition, 4 effect, 5 generator,
    /// 6 transition, 7 title (the collection types of the template browser).
    static constexpr std::int32_t kCategoryComposition = 3;
    static constexpr std::int32_t kCategoryEffect = 4;
    static constexpr std::int32_t kCategoryGenerator = 5;
    static constexpr std::int32_t kCategoryTransition = 6;
    static constexpr std::int32_t kCategoryTitle = 7;
    static constexpr const char* kNibName = "QVSaveAsTemplatePanel";
    static constexpr const char* kVersionControlProgram = "/usr/bin/svn";

    /// Registers the user default "SaveAsTemplateEnableQuickTimePreview" = YES.
    static void initialize();

    /// A bare controller, for remaking posters and movies.
    QVSaveAsTemplateController();
    /// Loads the sheet for the window document.
    explicit QVSaveAsTemplateController(QVObjCDocument* document);
    ~QVSaveAsTemplateController();
    QVSaveAsTemplateController(const QVSaveAsTemplateController&) = delete;
    QVSaveAsTemplateController& operator=(const QVSaveAsTemplateController&) = delete;

    ui::View* contentView() const { return _view.get(); }
    ui::Window* window() const { return _window.get(); }

    // -- Filling the sheet ------------------------------------------------------------------
    void windowDidLoad();
    void setInformativeText();
    void reloadCollectionPopUp();
    /// Empty name: no theme selected.
    void populateThemePopUpAndSelectTheme(const std::string& themeName);

    // -- Actions ----------------------------------------------------------------------------
    void didSelectPublishAsRLTGenButton();
    void selectCollection();
    void createNewCollection();
    void selectTheme();
    void selectNoTheme();
    void createNewTheme();
    void save();
    void cancel();
    /// Runs the sheet modally and answers its return code (1 Save, 0 Cancel
    /// or closed; 0 at once without a main loop).
    int runSheet();
    /// The sheet whose modal run is under way (null between runs).
    static QVSaveAsTemplateController* runningSheet();

    /// The save (return code 1 with a collection chosen). Answers whether
    /// the template was written.
    bool didEndSheet(int returnCode);

    // -- Helpers ----------------------------------------------------------------------------
    bool isEnoughDiskSpaceAtPath(const std::string& path, std::uint64_t size);
    bool isValidFilenameForPath(const std::string& name);
    /// Fits (w, h) into the box (W, H): unchanged when smaller in both
    /// dimensions, else by the aspect ratios compared in single precision.
    static void scaleSize(double w, double h, double W, double H, double& outW, double& outH);

    // -- Posters and movie ------------------------------------------------------------------
    /// base: the template file's path with or without its extension.
    void generatePosterFramesAndQTPreviewForDocument(QVObjCDocument* document, const std::string& base,
                                                     bool automatic);
    void generatePosterFramesForDocument(QVObjCDocument* document, const std::string& base, bool automatic);
    /// Writes the current frame fitted into width × height to path (a PNG);
    /// nothing without a document or a picture. Each side is at least one
    /// pixel.
    bool generatePosterFrameForDocument(QVObjCDocument* document, const std::string& path, double width,
                                        double height);
    void generateQuicktimePreviewForDocument(QVObjCDocument* document, const std::string& base, bool automatic);
    /// Shows each drop zone's preview picture; answers the IDs of the locked
    /// zones it unlocked.
    std::vector<std::uint32_t> replaceDropZonesForDocument(QVObjCDocument* document);
    void undoReplaceDropZonesForDocument(QVObjCDocument* document, std::vector<std::uint32_t> lockedDropZoneIDs);

    /// The base path without a template extension ("plxn", "plxe", "plxi",
    /// "plxt"); any other extension is part of the name.
    static std::string baseWithoutTemplateExtension(const std::string& base);

    // -- The window document's hooks ----------------------------------------------------------
    /// Installs the sheet as the document's save-as-template sheet and the
    /// remaking of previews after a save over a template (once).
    static void installSavingHooks();

    /// Replaces the new-collection and new-theme panels (tests, the command
    /// line): the collection or theme made for a type or name, or null.
    using NewCollectionPanel = std::function<std::shared_ptr<TMCollection>(std::int32_t categoryType)>;
    using NewThemePanel = std::function<std::shared_ptr<TMTheme>()>;
    static void setNewCollectionPanel(NewCollectionPanel panel);
    static void setNewThemePanel(NewThemePanel panel);
    /// The template manager the sheet lists (null: the shared one).
    static void setTemplateManager(TMManager* manager);
    /// Replaces the telling of the version-control program in batch mode
    /// (tests): it hears each argument list. By default each list is a
    /// launch of kVersionControlProgram, not waited for, when it is there.
    using VersionControlLauncher = std::function<void(const std::vector<std::string>& arguments)>;
    static void setVersionControlLauncher(VersionControlLauncher launcher);

    // Fields, as the sheet's builder fills them.
    std::int32_t _categoryType = kCategoryComposition;
    std::shared_ptr<WGTextField> _informativeText;
    QVSaveManager* _sManager = nullptr;
    QVObjCDocument* _doc = nullptr;
    std::shared_ptr<WGPopUpButton> _themePopUp;
    std::shared_ptr<WGTextField> _nameTextField;
    std::shared_ptr<WGButton> _includeUnusedButton;
    std::shared_ptr<WGButton> _savePreviewMovieButton;
    std::shared_ptr<WGButton> _publishRLTGeneratorButton;
    std::shared_ptr<TMCollection> _category;
    std::shared_ptr<TMTheme> _theme;
    std::map<std::uint32_t, std::uint32_t> _dropZonesFootageIDs;
    std::shared_ptr<TMTheme> _lastSelectedTheme;
    std::shared_ptr<WGPopUpButton> _categoryPopUp;
    std::shared_ptr<WGButton> _saveButton;
    std::shared_ptr<WGButton> _cancelButton;
    /// The Save button's key equivalent ("\r" while a collection is chosen).
    std::string _saveKeyEquivalent;
    std::shared_ptr<ui::View> _view;

private:
    bool loadNib();
    void endModal(int code);
    void chooseCollectionItem();
    void chooseThemeItem();

    std::unique_ptr<ui::Window> _window;
    bool _running = false;
    /// What the menus' items stand for (their represented objects).
    std::vector<std::shared_ptr<TMCollection>> _menuCollections;
    std::vector<std::shared_ptr<TMTheme>> _menuThemes;
};
