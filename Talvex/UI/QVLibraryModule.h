#pragma once

#include <Talvex/UI/QVInspectorPreviewModule.h>
#include <Talvex/UI/QVLibraryModuleBase.h>

#include <runtime/MainLoop.h>
#include <runtime/NotificationCenter.h>

#include <kernwell/KWHash128.h>
#include <ui/TextStyle.h>
#include <ui/View.h>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVFactoryBase;
class QVLibraryModule;
class QVLibraryPresetsMap;
class QVLibraryPresetsMapDatum;
class QVLibraryBrowser;
class QVLibraryTopPaneController;
class QVListContentsViews;
class WGScrollView;
class QVLibraryThumbnailScrollView;
class WGSegmentedControl;
class QVPasteList;
class KWBitmap;
class QVLibraryPreviewCtrl;
class QVLibraryAVPlayer;
class QVMovieViewToo;
class QVPreviewPlayButtonView;
class WGButton;
class WGImageView;
class WGTableColumn;
class WGTextField;
class WGPopUpButton;
namespace ui {
class Window;
}

/// What the library module shows, kept for its back and forward history.
class QV_EXPORT QVLibraryHistoryEntry : public QVLibraryBaseHistoryEntry {
public:
    explicit QVLibraryHistoryEntry(QVLibraryModule& module);
    void setDisplayState(QVLibraryModuleBase& module) override;

    void setColumn0Selection(const std::string& name) { _column0Selection = name; }
    void setAllItemSelected(bool selected) { _col1AllItemSelected = selected; }
    void setIncludeType1(const KWUUID& id) { _includeType1 = id; }
    void setIncludeType2(const KWUUID& id) { _includeType2 = id; }
    void setExcludeType(const KWUUID& id) { _excludeType = id; }
    const std::optional<std::string>& topPath() const { return _topPath; }

private:
    int _viewMode = 1;
    std::optional<std::string> _topPath;
    bool _sortIsDescending = false;
    QVLibraryEntry::SortOrder _sortSelector = QVLibraryEntry::SortOrder::name;
    std::string _sortColumn;
    KWUUID _includeType1;
    KWUUID _includeType2;
    KWUUID _excludeType;
    std::string _column0Selection;
    std::string _column1Selection;
    bool _col1AllItemSelected = false;
};

/// The application's library: the library folders on disk merged from four
/// roots, the built-in content, fonts, photos and music, as one tree, with
/// the category pane above the entries.
///
/// The four roots are set once per process by the first module made (or
/// before it, by whoever sets QVLibraryEntry's root paths first).
/// One description line of the preview pane as it is drawn: its text in
/// the header style (the first line) or the label style, left aligned and
/// shortened in the middle when wider than its line.
struct QV_EXPORT QVLibraryDescriptionText {
    std::string text;
    ui::Font font;
    ui::TextAlignment alignment = ui::TextAlignment::left;
    bool truncatesInMiddle = true;
};

/// The preview pane's area: the window background, and the views of the
/// pane over it, which its owner lays out again when it is resized.
class QV_EXPORT QVPreviewBackgroundView : public ui::View {
public:
    explicit QVPreviewBackgroundView(std::function<void()> layout = {}) : _layout(std::move(layout)) {}
    void setLayout(std::function<void()> layout) { _layout = std::move(layout); }
    void frameDidChange(const ui::Rect&) override
    {
        if (_layout)
            _layout();
    }
    void draw(ui::Painter& painter, const ui::Rect& rect) override;
    bool isOpaque() const override { return true; }

private:
    std::function<void()> _layout;
};

/// A description line of the preview pane (defined with the pane).
class QVLibraryDescriptionField;

class QV_EXPORT QVLibraryModule : public QVLibraryModuleBase, public QVPreviewModule {
public:
    QVLibraryModule();
    ~QVLibraryModule() override;
    const char* moduleClassName() const override { return "QVLibraryModule"; }
    bool isLibraryModule() const override { return true; }
    void setNeedsContentUpdate() override { setNeedsUpdateForContext(2); }
    void setNeedsIconUpdate() override { setNeedsUpdateForContext(4); }

    /// The one module that serves presets and the command line; built on
    /// first use. `cleanup` frees it.
    static QVLibraryModule& sharedLibraryModule();
    static void cleanup();
    /// The root of the first library tree a module finished while it showed
    /// no folder (kept until cleanup); null before.
    static QVLibraryEntry* libraryRootEntry();
    /// Sets each of the four roots that is still unset.
    static void setRootFolders();

    /// Builds the tree unless the module has one: the whole library, or
    /// inside the host editing application only its text styles and
    /// materials.
    void buildTree() override;
    /// The application's tree: the archive's when its key matches, else the
    /// four roots merged; then the category folders, the built-in behaviours,
    /// filters and generators, fonts, photos and music.
    void buildTreeForPlexa();
    /// The hosted tree: the archive's when its key matches, else the
    /// "Text Styles" and "Materials" folders of the application bundle (and,
    /// when the host allows outside content, of the other three roots).
    void buildTreeForPlexaEffect();
    bool hasTree() const { return _rootEntry != nullptr; }
    /// Whether the tree came from the library cache archive.
    bool builtFromCache() const { return _builtFromCache; }
    /// The archive: ".cache" in the user's library folder; inside the host
    /// editing application "libraryCache.archive" in the user's caches
    /// under the host's identifier, so neither tree is read for the other.
    std::string libraryCachePath() const;
    /// The key of the library folders as they are now: the four roots, or
    /// inside the host their text-style and material folders (with a mark
    /// of its own, so the two keys never match).
    KWHash128 calcCacheKey() const;
    /// Writes the archive and its key (under "QVLibrary::CacheKey").
    void writeLibraryCacheToDisk();
    /// The application is about to end: the archive is written again (a
    /// module observes it once it built a tree).
    void willTerminateNotification();
    /// A library file was saved elsewhere (a preset): the folders are
    /// checked again while the module's view is installed.
    void didModifyLibraryNotification();
    const KWHash128& libraryCacheKey() const { return _libraryCacheKey; }
    static void createDefaultDirsAtPath(const std::string& path);
    QVLibraryEntry* addRootFolder(std::size_t index);
    QVLibraryEntry* addMediaLibrary(int kind);

    QVLibraryTopPaneController& topPane();
    QVLibraryEntry* getAllDirectory() const { return _allDirectory.get(); }
    void setAllDirectory(QVLibraryEntry::Ref folder);

    std::unique_ptr<QVLibraryBaseHistoryEntry> createHistoryEntry() override;
    void didModifyEntries() override;
    /// After the base's pass: media groups or items that arrived rebuild the
    /// category rows and the list.
    void update() override;
    std::string label() const;
    int defaultViewMode() const override { return 2; }
    std::string prefsBaseName() const override { return "QVLibrary::"; }
    void saveTopEntryPath() override;

    /// The library folder table: folder names and, at the same index, the
    /// keys of their display names.
    static const char* const libraryDirectories[14];
    static const char* const libraryLocalizedDirectories[14];

    // The library's type identifiers.
    static const KWUUID kBehaviorType;
    static const KWUUID kSingleChannelBehaviorType;
    static const KWUUID kFilterType;
    static const KWUUID kImageGeneratorType;
    static const KWUUID kTextGeneratorParentType;
    static const KWUUID kParticleEmitterType;
    static const KWUUID kReplicatorType;
    static const KWUUID kShapeType;
    static const KWUUID kGradientType;
    static const KWUUID kFontItemType;
    static const KWUUID kTextStyleType;
    static const KWUUID kShapeStyleType;
    static const KWUUID kMaterialType;
    static const KWUUID kMusicItemType;
    static const KWUUID kPhotoItemType;

    // Presets: library object or project files in the folder of one kind of
    // object, in the shared module's tree.
    /// A row of the preset folder table: an object type and its folder,
    /// relative to the library.
    struct PresetPath {
        const KWUUID* type;
        const char* folder;
    };
    /// The preset folder table: eight rows searched in order (gradients,
    /// parameter behaviours, behaviours, filters, text styles, shape styles,
    /// generators, materials), ended by a row without folder.
    static const PresetPath* presetPaths();
    /// The library-relative preset folder of a type: the first row of the
    /// table whose type equals it; none for other types.
    static std::optional<std::string> presetPath(const KWUUID& type);
    /// The user's preset folder of a type, absolute; none without one.
    static std::optional<std::string> getUserPathForPresetType(const KWUUID& type);
    /// Makes the folder (and its parents) exist in the tree and in the
    /// user's library folder; false when a folder cannot be made.
    static bool createDirectoryStructureToPreset(const std::string& relativePath);
    /// The presets of a type (less `exclude`), as a new map; null when the
    /// type has no preset folder.
    static std::unique_ptr<QVLibraryPresetsMap> getPresets(const KWUUID& type, const KWUUID& exclude);
    static void addPresets(QVLibraryEntry* folder, QVLibraryEntryFilter& filter, QVLibraryPresetsMap& map,
                           QVLibraryEntry* defaultRoot);
    /// The key a preset is listed under: its display name without a
    /// trailing ".plxn" or ".plxl".
    static std::string presetKey(const std::string& displayName);
    /// The preset's objects as a new paste list; null when it cannot be read.
    /// How an entry's objects are read (the file's paste reader by default).
    using PresetReader = std::function<std::unique_ptr<QVPasteList>(QVLibraryEntry& entry)>;
    static void setPresetReader(PresetReader reader);
    static std::unique_ptr<QVPasteList> getObjectForPreset(const QVLibraryPresetsMapDatum* datum);
    /// The name a preset of `name` would be saved under (the writer's name
    /// rule and free-name numbering); none without a preset folder.
    static std::optional<std::string> canSavePreset(const KWUUID& type, const std::string& name);
    /// Saves `object` as a preset of `type`; with `includeRefNodes` the
    /// nodes it references come along (those inside a referenced group ride
    /// with the group). False when nothing was written.
    static bool savePreset(const KWUUID& type, const std::string& name, const KWBitmap* customIcon,
                           bool includeRefNodes, QVFactoryBase* object);

    /// Called while the tree is built, after the folders and before the
    /// user-folder marks: the built-in sources fill their categories.
    using ContentBuilder = void (*)(QVLibraryModule& module);
    static void addContentBuilder(ContentBuilder builder);

    // The module's view: the category browser above the icon or list view,
    // the back, forward and view-mode controls with the Apply button, the
    // search bar and icon-size slider below.
    std::shared_ptr<ui::View> makeView() override;
    /// The interface file of the library's views ("QVLibraryModule").
    std::string defaultModuleNibName() const override { return kLibraryModuleNib; }
    static constexpr const char* kLibraryModuleNib = "QVLibraryModule";
    /// Registers the builder of the library's views under its nib name.
    static void registerModuleNib();
    /// Reads the tree into the views, once (the first show).
    void loadLibraryContents();
    void show(WGViewModule* sender) override;
    void updateTopPaneSelection() override;
    bool writeEntriesToPasteboard(const std::vector<QVLibraryEntry*>& entries, rt::Pasteboard& board) override;
    /// A drop onto a category goes into its folder; objects dropped while a
    /// category of one kind is shown go to the category that suits them.
    QVLibraryEntry* retargetDrop(rt::Pasteboard& board, bool switchToBestLocation) override;
    /// No moves within the all-items view.
    std::uint32_t validateDrag(const ui::DraggingInfo& info) override;

    // The favourites menu: the main menu's item with this tag; its first
    // item stays, the rest is the library folder "Favorites Menu.localized".
    static constexpr long kFavoritesMenuTag = 1234;
    /// Rebuilds the favourites menu of `mainMenu` (the application's when
    /// null; nothing without one).
    void buildFavoritesMenu(ui::Menu* mainMenu = nullptr);
    void buildFavoritesMenuForEntry(QVLibraryEntry& folder, ui::Menu& menu);
    /// Pastes the favourite's objects (or the file as media) into the
    /// application's current document; false when nothing was pasted.
    bool performFavoriteMenuItem(const ui::MenuItem& item);
    // Menu validation and the search scope.
    /// "searchAll:" and "searchSelected:" items carry the scope's check mark,
    /// "setTheme:" items the theme pop-up's selection; the three are always
    /// enabled. A favourite needs a current document; a new folder in the
    /// all-items view goes into the category's folder. Else the base's rule.
    bool validateUserInterfaceItem(const std::string& action, ui::MenuItem* item = nullptr) const override;
    void searchAll() { _searchAll = true; }
    void searchSelected() { _searchAll = false; }
    bool searchesAll() const { return _searchAll; }
    /// In the all-items view the folder is made in the selected category's
    /// library folder; else as the base makes it.
    bool createFolder() override;

    /// The view-mode control: segment 0 the icon view, 1 the list view.
    void changeViewMode(int segment);
    QVLibraryBrowser* getTopPaneBrowser() const { return _browserView.get(); }
    /// The category pane's rows again: the folders, then the browser.
    void refreshTopPane();
    /// Adds a dropped folder to the category pane and shows it.
    void addTopPaneEntry(const std::string& absolutePath);
    /// The pasteboard type of dragged library folders: a property list
    /// array of their absolute paths.
    static const char* const kLibFolderPboardType;
    WGSegmentedControl* viewModeSegmentedControl() const { return _viewModeSegmentedControl.get(); }
    WGSegmentedControl* backForwardSegmentedControl() const { return _backForwardSegmentedControl.get(); }
    QVListContentsViews* contentsViews() const { return _contents.get(); }
    /// The footer's icon-size slider shows the value.
    void showZoomSliderValue(double sliderValue) override;
    /// The footer's new-folder segment: createFolder: to the first
    /// responder that performs it (the library's own view when none along
    /// the key window's chain does).
    void contentsControlNewFolder();
    /// Ends a rename in the icon view or the category pane, as Return would.
    void endEditing();
    /// The selected object's picture in the preview pane: hidden from the
    /// start (the pane shows entries through its image preview).
    QVSelectedObjectPreview* previewBackground() const { return _previewBackground.get(); }
    /// Shows the category of that display name (or name), as a click on it would.
    bool showCategory(const std::string& name);
    /// Shows the Favorites Menu category (the folder the favourites menu
    /// lists).
    bool switchToFavoritesMenuCategory() { return showCategory("Favorites Menu.localized"); }

    // The preview pane: the previewed entry's still, movie (with a sound
    // switch) or live preview, its small icon and five description lines;
    // "Nothing Selected" or "Multiple Selected" without one. Mode 0 shows
    // nothing, 1 a still, 2 a movie, 3 and 4 a live preview (4 can play).
    void showEntryPreview(QVLibraryEntry* entry, bool multipleSelection);
    /// The same with usage logging off (the selection's own call).
    void showEntryPreview(QVLibraryEntry* entry);
    int previewMode() const { return _previewMode; }
    /// Line n (1 to 5) of the description as shown.
    std::string previewLine(int n) const;
    /// The split view of the category browser (above) and the entries.
    WGSplitView* splitView() const { return _splitView.get(); }
    /// The same line's text and look (none for an empty line).
    std::optional<QVLibraryDescriptionText> previewLineText(int n) const;
    /// A description line in style 0 (the header's look) or another style
    /// (the label's look); none for no text.
    static std::optional<QVLibraryDescriptionText> truncatedString(const std::optional<std::string>& text,
                                                                   unsigned style);
    /// "Nothing Selected" and "Multiple Selected": the label's look, italic.
    static QVLibraryDescriptionText italicizedLabelText(const std::string& text);
    /// `text` shortened in the middle (whole characters kept from both ends
    /// around an ellipsis, the end getting the extra one) so that
    /// `widthOf` of it is at most `width`; unchanged when it fits.
    static std::string truncatedInMiddle(const std::string& text, double width,
                                         const std::function<double(const std::string&)>& widthOf);
    /// `text` over at most `lines` lines of `width`: broken between words
    /// (a word wider than a line is cut in the middle on a line of its own),
    /// and the rest that still does not fit shortened in the middle on the
    /// last line. One line gives truncatedInMiddle's result.
    static std::vector<std::string> wrappedInLines(const std::string& text, double width, int lines,
                                                   const std::function<double(const std::string&)>& widthOf);
    /// How many lines the description field of line `n` (1 to 5) spans: a
    /// line below the first takes the room of the empty lines under it.
    int previewLineSpan(int n) const;
    bool previewShowsImage() const;
    /// The movie player of mode 2 and the controller of modes 3 and 4.
    QVMovieViewToo* previewMovieView() const;
    /// The preview pane's area, and its hidden placeholder whose frame the
    /// movie and a live preview take (null before the view is made).
    QVPreviewBackgroundView* previewView() const { return _previewView.get(); }
    WGImageView* dummyImageView() const { return _dummyImageView.get(); }
    /// The entry's player the movie view plays in mode 2 (none when it
    /// plays the entry's preview movie instead).
    const std::shared_ptr<QVLibraryAVPlayer>& playerLayer() const { return _playerLayer; }
    void setPlayerLayer(std::shared_ptr<QVLibraryAVPlayer> player) { _playerLayer = std::move(player); }
    /// The module follows the player's rate (from its first play on).
    bool isObservingPlayer() const { return _isObservingPlayer; }
    /// The icon view's scroll view.
    QVLibraryThumbnailScrollView* thumbnailScrollView() const;
    QVLibraryPreviewCtrl* customPreviewController() const { return _customPreviewCtrl.get(); }
    QVPreviewPlayButtonView* previewPlayButtonView() const;
    WGButton* playAudioButton() const;

    void previewDidChange() override;

    // Themes: the library filtered by a theme, and the theme menu. The
    // global themes are the bundle library's "themes" file, the user's own
    // the user library's (written back whenever they change); names match
    // without regard to case.
    void loadThemes();
    const std::vector<std::string>& globalThemes() const { return _globalThemes; }
    const std::vector<std::string>& userThemes() const { return _userThemes; }
    /// The global themes, then the user's.
    std::vector<std::string> themes() const override;
    /// The theme in force (new library object files carry it too).
    std::optional<std::string> currentTheme() const override { return _currentTheme; }
    void setCurrentTheme(std::optional<std::string> theme) { _currentTheme = std::move(theme); }
    /// The theme menu's item tags.
    static constexpr long kThemeTagAll = -1;
    static constexpr long kThemeTagNew = -2;
    static constexpr long kThemeTagRemove = -3;
    static constexpr long kThemeTagUser = 10000;
    /// Builds the theme menu again and selects the current theme's item
    /// (else the all-themes item).
    void refreshThemePopup();
    const std::shared_ptr<ui::Menu>& themeMenu() const { return _themeMenu; }
    long selectedThemeTag() const { return _selectedThemeTag; }
    /// "Theme: TITLE" of the selected item ("-" without one).
    std::string themePopupLabel() const;
    /// A theme item was chosen (its tag); no tag: the current theme again.
    /// The filter follows, the category's all-items row is shown.
    void setTheme(std::optional<long> tag);
    /// A search shows the selected category's all-items row, whose count
    /// follows the search; then as the base's search.
    void doSearch(const std::string& text) override;
    /// The new-theme panel answered OK with `name`.
    void newThemePanelOK(const std::string& name);
    /// The theme pop-up of the tool row: the theme menu, "Theme: TITLE" as
    /// its title; a choice runs the chosen item's command.
    WGPopUpButton* themePopup() const { return _themePopup.get(); }
    /// Gives the pop-up the menu and its label again.
    void updateThemePopupLabel();
    /// A theme menu item was chosen: its command runs.
    void chooseThemeItem(const ui::MenuItem* item);
    /// Runs the new-theme panel (built on first use) with an empty name.
    void createNewTheme();
    /// The panel's OK: its name, then as newThemePanelOK(name).
    void newThemePanelOK();
    void newThemePanelCancel();
    ui::Window* newThemePanel() const { return _newThemePanel.get(); }
    WGTextField* newThemeNameField() const { return _newThemeName.get(); }
    bool isNewThemePanelRunning() const { return _newThemeRunning; }
    /// Removes the current theme when it is a user theme.
    void removeTheme();

    // Descriptions.
    /// Opens the description panel for the menu item's represented entry.
    void editDescription(ui::MenuItem* item) override;
    bool respondsToEditDescription() const override { return true; }
    /// Runs the description panel (built on first use) for `entry`: its
    /// display name as title, its description to edit.
    void openDescriptionPanel(QVLibraryEntry* entry);
    /// Writes the edited text into the entry's file, gives it to the entry
    /// at the same place in this module's own tree, ends the panel and
    /// shows the new lines in the preview pane.
    void descriptionPanelOK();
    void descriptionPanelCancel();
    ui::Window* descriptionPanel() const { return _editDescriptionPanel.get(); }
    WGTextField* descriptionTextField() const { return _descriptionTextField.get(); }
    QVLibraryEntry* descriptionEntry() const { return _descriptionEntry; }
    bool isDescriptionPanelRunning() const { return _descriptionRunning; }

    // The music columns of the list.
    /// Adds the artist and album columns (and duration and size when
    /// missing) after "Name", which gets back the width it had before.
    void showTunevaultColumns();
    /// Takes the artist and album columns away again, keeps the width of
    /// "Name" and sizes the list to fit; the list is then sorted by name,
    /// ascending.
    void hideTunevaultColumns();
    /// Shows the music columns when the view filter's include type 1 or 2 is
    /// the music item type, and hides them otherwise.
    void updateTunevaultColumns();

    // The divider between the category pane and the views.
    /// What the divider's position is held to, from the view's measures.
    struct DividerMeasures {
        double height = 0;            ///< the split view's height
        double thickness = 0;         ///< the divider's
        double categoryCellHeight = 0; ///< a row of the category column
        bool listView = false;
        double listHeaderHeight = 0;
        double listRowHeight = 0;     ///< row height and vertical spacing
        double listScrollerHeight = 0;
        double iconCellHeight = 0;
    };
    /// At least five category rows; at most room for three list rows (the
    /// header and scroller too) or one row of icons; in the icon view a
    /// position within 15 points of room for three icon rows is pulled
    /// there. Rounded to a whole number.
    static double constrainDividerPosition(double proposed, const DividerMeasures& m);
    /// The measures of the module's own views.
    DividerMeasures dividerMeasures() const;
    double splitViewConstrainMinCoordinate(WGSplitView& split, double proposed, int divider) override;
    double splitViewConstrainMaxCoordinate(WGSplitView& split, double proposed, int divider) override;

    // Playing the preview.
    void togglePlay(void* sender);
    void togglePreviewPlayback(void* sender) override { togglePlay(sender); }
    bool selectedObjectHasPlayablePreview() const override { return _previewMode >= 2; }
    bool hasSelection() const override { return getPreviewedEntry() != nullptr; }
    /// The movie's check while it plays (every 0.5 s): the play symbol once
    /// it stopped by itself.
    void playCheck();
    bool hasPlayCheckTimer() const { return _playTimer != nullptr; }
    /// Plays the preview, only while the module's window is the key window.
    void startPreviewPlaying();
    void stopPreviewPlaying() override;
    void abortDelayedPreviewPlaying() override;
    /// Whether a start 0.3 seconds after a selection is pending.
    bool hasDelayedPreviewStart() const { return _delayedStart != 0; }
    /// The sound switch was clicked: its state becomes the "PlayAudio"
    /// setting and the movie is muted exactly while it is off.
    void playAudio(void* sender);
    using QVLibraryModuleBase::playAudio;
    /// A window stopped being key: playback stops when it is the module's.
    void windowDidResignKey(ui::Window* window);
    void moduleViewWillBeRemoved(WGViewModule& module) override;
    void moduleViewWasInstalled(WGViewModule& module) override;
    bool observesLibraryChanges() const { return _didModifyToken != 0; }

protected:
    void listDidChange() override;
    void selectViewModeSegment(int segment) override;
    void viewModeDidChange() override;

private:
    void layoutLibraryView();
    /// The views and outlets the module's nib makes (no actions yet).
    void buildModuleViews();
    void installEntryView();
    std::shared_ptr<QVPreviewBackgroundView> makePreviewPane();
    /// Stops everything the pane runs and lets go of the module.
    void tearDownPreview();
    /// Shows the entry's five description lines in the preview pane.
    void showDescriptionLines(QVLibraryEntry* entry);
    bool loadDescriptionPanel();

    std::unique_ptr<QVLibraryTopPaneController> _topPaneCtrl;
    /// The favourites' file paths the menu items point at.
    std::deque<std::string> _favoritePaths;
    std::shared_ptr<ui::View> _libraryView;
    std::shared_ptr<WGSplitView> _splitView;
    std::shared_ptr<QVLibraryBrowser> _browserView;
    /// The list's music columns: the artist's and the album's are in the
    /// list only while music is shown; the duration's and the size's always.
    std::shared_ptr<WGTableColumn> _artistColumn;
    std::shared_ptr<WGTableColumn> _albumColumn;
    std::shared_ptr<WGTableColumn> _durationColumn;
    std::shared_ptr<WGTableColumn> _sizeColumn;
    std::shared_ptr<ui::View> _entryPane;
    std::shared_ptr<WGScrollView> _thumbnailScrollView;
    std::shared_ptr<WGScrollView> _outlineScrollView;
    std::shared_ptr<WGSegmentedControl> _viewModeSegmentedControl;
    std::shared_ptr<WGSegmentedControl> _backForwardSegmentedControl;
    std::unique_ptr<QVListContentsViews> _contents;
    // The preview pane: its area, and over it the picture (a still, the
    // movie, or a live preview's view, all in the hidden placeholder's
    // frame) under the play button, the sound switch in the picture's
    // corner, the small icon and the five description lines.
    std::shared_ptr<QVPreviewBackgroundView> _previewView;
    /// Behind the pane's views; shows nothing.
    std::shared_ptr<WGImageView> _backgroundView;
    /// Hidden: its frame is the movie's and the live preview's.
    std::shared_ptr<WGImageView> _dummyImageView;
    std::shared_ptr<WGImageView> _imagePreview;
    std::shared_ptr<QVMovieViewToo> _movieLayer;
    /// The live preview controller's view while one is shown.
    std::shared_ptr<ui::View> _customPreviewCtrlLayer;
    /// What the selected object's preview draws into: nothing of the
    /// library's own previews uses it; cleared with the other layers.
    std::shared_ptr<ui::View> _selectedObjPrevLayer;
    std::shared_ptr<QVPreviewPlayButtonView> _playButtonView;
    std::shared_ptr<WGButton> _playAudioButton;
    std::shared_ptr<WGImageView> _previewSmallIcon;
    std::shared_ptr<QVSelectedObjectPreview> _previewBackground;
    std::shared_ptr<QVLibraryDescriptionField> _desciption1TextField;
    std::shared_ptr<QVLibraryDescriptionField> _desciption2TextField;
    std::shared_ptr<QVLibraryDescriptionField> _desciption3TextField;
    std::shared_ptr<QVLibraryDescriptionField> _desciption4TextField;
    std::shared_ptr<QVLibraryDescriptionField> _desciption5TextField;
    /// Whether the image preview shows a picture.
    bool _previewShowsImage = false;
    /// The five description lines, line 1 first.
    std::array<QVLibraryDescriptionField*, 5> descriptionFields() const;
    /// Lays the pane's views out in its area.
    void layoutPreviewPane();
    /// Shows a live preview's view directly below the play button, over the
    /// picture's area (none: takes the shown one away).
    void setCustomPreviewView(std::shared_ptr<ui::View> view);
    int _previewMode = 0;
    std::shared_ptr<QVLibraryPreviewCtrl> _customPreviewCtrl;
    std::vector<std::string> _globalThemes;
    std::vector<std::string> _userThemes;
    std::optional<std::string> _currentTheme;
    std::shared_ptr<ui::Menu> _themeMenu;
    long _selectedThemeTag = kThemeTagAll;
    bool _searchAll = false;
    std::shared_ptr<WGPopUpButton> _themePopup;
    std::unique_ptr<ui::Window> _newThemePanel;
    std::shared_ptr<WGTextField> _newThemeName;
    bool _newThemeRunning = false;
    bool loadNewThemePanel();
    /// Where the panel's OK leaves the name while it runs.
    std::optional<std::string>* _newThemeOK = nullptr;
    std::vector<std::shared_ptr<ui::Menu>> _retiredThemeMenus;
    /// Writes the user themes to their file.
    void saveUserThemes() const;
    std::unique_ptr<ui::Window> _editDescriptionPanel;
    std::shared_ptr<WGTextField> _descriptionTextField;
    QVLibraryEntry* _descriptionEntry = nullptr;
    bool _descriptionRunning = false;
    double _TunevaultNameColumnWidth = 170;
    std::shared_ptr<rt::RunLoopTimer> _playTimer;
    std::shared_ptr<QVLibraryAVPlayer> _playerLayer;
    bool _isObservingPlayer = false;
    rt::PerformId _delayedStart = 0;
    rt::NotificationCenter::ObserverToken _resignKeyToken = 0;
    rt::NotificationCenter::ObserverToken _didModifyToken = 0;
    rt::NotificationCenter::ObserverToken _willTerminateToken = 0;
    /// Takes the archive's tree as the root when its stored key matches.
    bool readTreeFromArchive();
    void observeTermination();
    bool _contentsLoaded = false;
    QVLibraryEntry::Ref _allDirectory;
    KWHash128 _libraryCacheKey;
    bool _builtFromCache = false;
    bool _cacheWritten = false;
};

/// Posted (no object) after a library file was saved, so that every
/// installed library module checks its folders again.
inline constexpr const char* QVDidMofiyLibraryNotification = "QVDidMofiyLibraryNotification";
/// Posted (no object) after a library module built its tree.
inline constexpr const char* QVLibraryContentsChangedNotification = "QVLibraryContentsChangedNotification";

/// Frees the shared module and forgets the four roots.
QV_EXPORT void cleanupLibrary();
