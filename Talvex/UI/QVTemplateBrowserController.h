#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/TBOutlineView.h>
#include <Talvex/UI/TMMatrix.h>

#include <widgetry/WGOutlineView.h>
#include <widgetry/WGSplitView.h>
#include <widgetry/WGTextField.h>

#include <runtime/PropertyList.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QVProjectPreset;
class QVTemplateBrowserController;
class QVTimecodeFormatter;
class TMBrowserOutlineItem;
class TMScrollView;
class WGButton;
class WGPopUpButton;
class WGScrollView;
class WGSearchField;
class WGSegmentedControl;
class WGSlider;
namespace ui {
class MenuItem;
class View;
class Window;
}
class TMCollection;
class TMCollectionHeader;
class TMDocument;
class TMManager;
class TMTheme;
namespace rt {
class Pasteboard;
class RunLoopTimer;
class UserDefaults;
struct Notification;
}

/// The delegate of the browser's width, height and duration fields: typing
/// alone changes nothing (the values are read when they are used).
class QV_EXPORT QVTBTextFieldDelegate {
public:
    virtual ~QVTBTextFieldDelegate();
    void setTBController(QVTemplateBrowserController* controller) { _controller = controller; }
    QVTemplateBrowserController* tbController() const { return _controller; }
    virtual void controlTextDidChange() {}

protected:
    QVTemplateBrowserController* _controller = nullptr;
};

/// The delegate of the browser's search field: every change narrows the
/// grid again.
class QV_EXPORT QVTBSearchFieldDelegate : public QVTBTextFieldDelegate {
public:
    void controlTextDidChange() override;
};

/// A text field that, while enabled and not editable, tells a target of a
/// click before handling it as any field does.
class QV_EXPORT TBTextField : public WGTextField {
public:
    using ClickAction = std::function<void(TBTextField& sender)>;
    explicit TBTextField(const ui::Rect& frame = ui::Rect()) : WGTextField(frame) {}
    void setClickTarget(const void* target) { _clickTarget = target; }
    void setClickAction(ClickAction action) { _clickAction = std::move(action); }
    void mouseDown(const ui::Event& e) override;

private:
    const void* _clickTarget = nullptr;
    ClickAction _clickAction;
};

/// The template browser's controller: the outline of collection headers
/// and collections, the grid's templates (by collection, theme and search),
/// the selection kept between showings, and opening a template or a blank
/// document with the chosen settings. The window itself is laid out by the
/// interface; this is what it shows and does. Main thread only.
class QV_EXPORT QVTemplateBrowserController : public TMMatrixDataSource,
                                               public WGOutlineViewDataSource,
                                               public WGOutlineViewDelegate,
                                               public WGSplitViewDelegate,
                                               public TBOutlineViewDeleteWithWarning,
                                               public TBOutlineViewRippleDelete,
                                               public TBOutlineViewDrops {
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
    /// The grid narrowed to the search field's text (every edit of it).
    void updateSearchResults();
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
    /// The format filter's answer: the grid shows every format (and the
    /// titles their extensions) while its first item is selected, and
    /// without the window's pop-up.
    bool showAll() const override;
    /// The format filter's choice: "NTSC", "PAL", "HD" for items 1 to 3,
    /// "Other" otherwise (localised).
    std::string selectedFormat() const;
    /// Selects the filter's first item and redraws the grid.
    void setShowAll();


    // -- The window -------------------------------------------------------------
    static constexpr const char* kNibName = "QVTemplateBrowserOutline";
    /// Posted by the application's document controller before it opens a
    /// document (the preview pauses).
    static constexpr const char* kDocumentWillOpenNotification = "QVNSDocumentControllerWillOpenDocumentNotification";
    /// The one browser of the process, made on first call over the shared
    /// template manager and the standard user defaults; never destroyed.
    static QVTemplateBrowserController& sharedController();
    static bool isInitialized();
    /// Closes the shared browser's window when it is shown.
    static void closeBrowserIfOpen();

    /// The window, loaded on first use (null without an application).
    ui::Window* window();
    bool isWindowLoaded() const { return _window != nullptr; }
    /// Drops the window and its views (before the application they belong
    /// to goes); the next use loads them again.
    void discardWindow();
    /// Files chosen with Open Other wait for their deferred opening.
    bool isOpenOtherPending() const { return _openOtherPending; }
    /// Told once the browser is done: its window closed, with no open panel
    /// running and no chosen file waiting to open.
    void setFinishedHandler(std::function<void()> handler) { _finished = std::move(handler); }
    void showWindow();
    void selectBlankCollection() { _shouldSelectBlankCollection = true; }
    /// Ends the sheet (code 0) in sheet mode, then closes the window.
    void close();
    /// What closing stores: the selection, the custom settings, the frame
    /// rate and duration; the model is no longer observed.
    void windowWillClose();
    bool observersRegistered() const { return _observersRegistered; }
    /// The sheet mode's end: 1 a template was chosen, 0 cancelled.
    void setSheetEndHandler(std::function<void(int code)> handler) { _sheetEnd = std::move(handler); }

    // -- Actions ----------------------------------------------------------------
    /// The Open button, the grid's double click and the bar's Open: false
    /// (after a beep) when nothing can be opened.
    bool openTemplateAction();
    /// Open Other: an open panel for project, effect, transition and title
    /// files; the chosen ones open 0.4 seconds after the panel closes.
    void chooseOtherTemplate();
    static constexpr double kOpenOtherDelay = 0.4;
    /// Import as Project: the document controller's import of a media file.
    void createFromFile();
    void resizeTemplateIcons();
    float iconSliderValue() const;
    float maxIconSliderValue() const;
    /// Hooks for tests and the application: how the chosen files are opened,
    /// and how a media file becomes a project.
    void setOpenOtherHandler(std::function<void(const std::vector<std::string>& paths)> handler)
    {
        _openOther = std::move(handler);
    }
    void setImportAsDocumentHandler(std::function<void()> handler) { _importAsDocument = std::move(handler); }

    // -- Controls ---------------------------------------------------------------
    void enableDisableTemplateButton();
    /// force: 0 none, 1 hide the custom pane, 2 show it.
    void updateUIAndAnimate(bool animate, int force = 0);
    bool customOptionsAreVisible() const { return _customOptionsAreVisible; }
    /// The cross-fade between the custom pane and the facts pane: running,
    /// and its progress (0 to 1).
    bool isExchangingPanes() const { return _fadeTimer != nullptr; }
    static constexpr double kPaneExchangeSeconds = 1.0;
    void buildPresetsMenu();
    bool isCustomPresetSelected() const;
    void selectPreset();
    void selectFrameRate();
    void toggleDurationDisplay();
    void select360ProjectMode();
    void update360ProjectModeRelatedUI();
    void didChangeFrameRate();
    double getPARFromPopup() const;
    /// The values of the settings controls, as opening uses them.
    void readChoicesFromControls();
    /// The duration field's frames.
    std::int64_t durationFieldFrames() const;
    void setDurationFieldFrames(std::int64_t frames);
    QVTimecodeFormatter* durationFormatter() const { return _durationFormatter.get(); }
    /// The facts of the selected template, or of the chosen preset.
    void refreshTemplatePreview();
    /// The preview player's slot: the path of the movie it should loop
    /// (empty: none).
    void setPreviewMovieForPath(const std::string& path);
    const std::string& previewMoviePath() const { return _previewMoviePath; }

    // -- Collections and themes -------------------------------------------------------
    void collectionSegmentedControlAction(int segment);
    void createNewCollection();
    void didAddCollection(const std::shared_ptr<TMCollection>& collection);
    /// Deletes the selected outline item (fromGrid false) or template after
    /// the warning; the item goes only when the first button is chosen.
    void removeSelectedItemWithWarning(bool fromGrid);
    void updateThemeMenu();
    /// The theme pop-up's title: the selected theme's name, or "Any Theme".
    void updateThemeLabel();
    void selectThemeItem(int index);
    void createNewTheme();
    void removeTheme();
    void didAddTheme(const std::shared_ptr<TMTheme>& theme);
    /// The theme menu's items (selectTheme:, createNewTheme:, removeTheme:):
    /// a check mark on the theme pop-up's selected item only, and enabled;
    /// any other item is not the browser's to enable.
    bool validateMenuItem(ui::MenuItem& item) const;
    const std::string& selectedThemeName() const { return _selectedThemeName; }

    // -- The function bar ---------------------------------------------------------
    struct FunctionBarButton {
        std::string titleKey;
        std::string shortIdentifier;
        bool alertStyle = false;
        std::string keyEquivalent;
        bool enabled = true;
    };
    /// Open, Cancel, Open Other and Import as Project, made on first use.
    const std::vector<FunctionBarButton>& functionBarButtons();
    void updateKBSProjectBrowserButtons();
    /// Sends the browser action of a function-bar item model: to the browser
    /// when it has the action, else through the application's commands.
    void callSelectorWithShortIdentifier(const std::string& shortIdentifier);
    /// Whether the browser itself answers a command (the actions above).
    bool performBrowserCommand(const std::string& command);

    // -- Outline data source and delegate --------------------------------------------
    long numberOfChildrenOfItem(WGOutlineView& outline, WGOutlineItem* item) override;
    WGOutlineItem* child(WGOutlineView& outline, long index, WGOutlineItem* item) override;
    bool isItemExpandable(WGOutlineView& outline, WGOutlineItem* item) override;
    void willDisplayCell(WGOutlineView& outline, WGCell& cell, WGTableColumn* column, WGOutlineItem* item) override;
    void outlineViewSelectionDidChange(WGOutlineView& outline) override;
    void outlineViewDeleteWithWarning(TBOutlineView& outline) override;
    void outlineViewDelete(TBOutlineView& outline) override;
    /// Drops on the outline's rows (validateDrop and acceptDrop); a failed
    /// drop shows its reason in a sheet.
    WGDragOperation outlineViewValidateDrop(TBOutlineView& outline, const rt::Pasteboard& pasteboard,
                                            long row) override;
    bool outlineViewAcceptDrop(TBOutlineView& outline, const rt::Pasteboard& pasteboard, long row) override;
    void matrixSelectionDidChange(const rt::Notification& notification) override;
    bool respondsToDeleteWithWarning() const override { return true; }
    void deleteWithWarning(TMMatrix& matrix) override;
    bool respondsToDelete() const override { return true; }
    void deleteAtOnce(TMMatrix& matrix) override;

    // -- Geometry ------------------------------------------------------------------------
    void categoryViewFrameChange();
    /// The divider's extra grab square (24 points, the first pane's top right
    /// corner measured from the split's height).
    ui::Rect additionalEffectiveRectOfDivider() const;
    void splitViewDidResizeSubviews(WGSplitView& split) override;

    // Outlets, as the window's builder fills them.
    std::shared_ptr<ui::View> _content;
    std::shared_ptr<TBOutlineView> collectionTableView;
    std::shared_ptr<WGPopUpButton> formatPopUp;
    std::shared_ptr<TMScrollView> templateScrollView;
    std::shared_ptr<WGScrollView> categoryScrollView;
    std::shared_ptr<WGSplitView> splitView;
    /// Where the preview player sits.
    std::shared_ptr<ui::View> movieView;
    std::shared_ptr<WGTextField> templateProjectTypeTextField, templateWidthTextField, templateHeightTextField,
        templateDurationTextField, templateDescriptionTextField, templateResolutionTextField,
        templateFieldOrderTextField, templatePARTextField, template360ProjectModeTextField;
    std::shared_ptr<WGSearchField> searchField;
    std::shared_ptr<WGSegmentedControl> collectionSegmentedControl;
    std::shared_ptr<WGButton> openTemplateButton, createFromFileButton, chooseOtherTemplateButton, cancelButton;
    std::shared_ptr<WGSlider> templateIconSlider;
    std::shared_ptr<ui::View> documentCustomOptionsStackView, documentAttributesStackView;
    std::shared_ptr<WGPopUpButton> _presetPopUp, _frameRatePopUp, _aspectRatioPopUp, _fieldOrderPopUp,
        _durationTypePopUp, _themePopUpButton, _360ProjectModePopUpButton;

private:
    void windowDidLoad();
    void registerObservers();
    void unregisterObservers();
    void reloadOutline();
    void selectOutlineRow(long row);
    void startPaneExchange();
    void stepPaneExchange();
    std::vector<std::shared_ptr<QVProjectPreset>> presetsInMenuOrder() const;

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

    // The window's state.
    std::unique_ptr<ui::Window> _window;
    std::vector<std::unique_ptr<WGOutlineItem>> _outlineItems;
    std::shared_ptr<QVTimecodeFormatter> _durationFormatter;
    QVTBTextFieldDelegate _tfDelegate;
    QVTBSearchFieldDelegate _sfDelegate;
    bool _customOptionsAreVisible = false;
    bool _shouldSelectBlankCollection = false;
    bool _suppressUIUpdates = false;
    bool _observersRegistered = false;
    bool _reloadingOutline = false;
    std::vector<std::uint64_t> _observerTokens;
    TMBrowserOutlineItem* _lastSelectedItem = nullptr;
    std::string _selectedThemeName;
    std::vector<std::shared_ptr<TMTheme>> _themeMenuThemes;
    std::vector<std::shared_ptr<QVProjectPreset>> _menuPresets;
    std::string _previewMoviePath;
    std::string _durationFieldText;
    std::shared_ptr<rt::RunLoopTimer> _fadeTimer;
    double _fadeProgress = 0;
    std::vector<FunctionBarButton> _kbsButtons;
    std::function<void(int)> _sheetEnd;
    std::function<void(const std::vector<std::string>&)> _openOther;
    std::function<void()> _importAsDocument;
    bool _openOtherPending = false;
    bool _openPanelRunning = false;
    std::function<void()> _finished;
    void finishIfIdle(bool closing);
};
