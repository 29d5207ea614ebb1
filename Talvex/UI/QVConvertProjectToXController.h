#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QVObjCDocument;
class WGButton;
class WGPopUpButton;
class WGTextField;

namespace ui {
class View;
class Window;
} // namespace ui

/// The full identifier of a function-bar item from its short one.
QV_EXPORT std::string QVKBSIdentifier(const std::string& shortIdentifier);

/// One item of the function bar as a model (Linux has no such bar: the
/// items are made and kept, not shown).
struct QV_EXPORT QVKBSItemModel {
    std::string identifier;
    std::string kind; ///< "alertGroup", "buttonGroup", "button"
    std::string title;
    std::string action;
    std::string keyEquivalent;
    int visibilityPriority = 0;
    std::vector<QVKBSItemModel> items;
};

/// The sheets that ask which image element becomes the source of a project
/// converted into a transition, an effect or a title: a summary of the
/// conversion, the source pop-up(s), Convert and Cancel (also as function-
/// bar items). Pop-up items are tagged with 64-bit tags: the fixed items
/// with −1 (and −2), the image elements with their 32-bit object IDs.
class QV_EXPORT QVConvertProjectToXControllerBase {
public:
    /// The identifier of the function bar's group.
    static constexpr const char* kConvertGroupIdentifier = "group.ConvertProjectType";

    explicit QVConvertProjectToXControllerBase(QVObjCDocument* document);
    virtual ~QVConvertProjectToXControllerBase();
    QVConvertProjectToXControllerBase(const QVConvertProjectToXControllerBase&) = delete;
    QVConvertProjectToXControllerBase& operator=(const QVConvertProjectToXControllerBase&) = delete;

    /// The interface file; the base has none (it throws).
    virtual const char* defaultNibName() const;
    int toDocumentType() const { return _toDocumentType; }
    QVObjCDocument* document() const { return _doc; }

    ui::View* contentView();
    ui::Window* window();
    void windowDidLoad() { populateWindowUI(); }
    virtual void populateWindowUI();
    /// Runs the sheet modally; 1 after Convert, 0 after Cancel or closing
    /// (0 at once without a main loop).
    int runSheet();
    void convert();
    void cancel();

    /// The function bar: one alert-style group holding Cancel then Convert.
    QVKBSItemModel makeTouchBar();
    /// The item for an identifier (none for any other: an empty identifier).
    QVKBSItemModel touchBarMakeItemForIdentifier(const std::string& identifier);
    const QVKBSItemModel* touchBarConvertButton() const { return _touchBarConvertButton.get(); }
    const QVKBSItemModel* touchBarCancelButton() const { return _touchBarCancelButton.get(); }

    /// Adds an element's item: its name, with spaces appended while the
    /// pop-up has that title, tagged with its ID.
    static std::string uniqueTitle(const WGPopUpButton& popUp, const std::string& name);
    static long selectedTag(const WGPopUpButton& popUp);
    static bool selectTag(WGPopUpButton& popUp, long tag);
    /// Builds the subclass's pop-ups into the content (the nib's builder).
    virtual void addPopUps(ui::View& content) = 0;

    std::shared_ptr<ui::View> _view;
    std::shared_ptr<WGTextField> _summaryTextField;
    std::shared_ptr<WGButton> _convertButton;
    std::shared_ptr<WGButton> _cancelButton;

protected:
    /// What populateWindowUI needs of the scene: image elements in scene
    /// order, the drop zones among them, the effect source and transition A.
    struct Sources {
        std::vector<std::pair<std::uint32_t, std::string>> images;
        std::vector<std::uint32_t> dropZones;
        std::uint32_t effectSource = 0;
        bool hasEffectSource = false;
        std::uint32_t transitionA = 0;
        int currentType = 0;
        bool hasScene = false;
    };
    Sources sources() const;
    /// After its leading items: the scene's image elements, then the
    /// preselection of an effect's or title's source popUp by the project's
    /// present type (its own type keeps the first item; a transition's A,
    /// the other one's source, else the first drop zone).
    void addSourcesAndPreselect(WGPopUpButton& popUp) const;
    void _createKBSButtons();
    void _updateKBSButtons();

    int _toDocumentType = 0;

private:
    bool loadNib();
    void endModal(int code);

    QVObjCDocument* _doc;
    bool _loaded = false;
    bool _running = false;
    std::unique_ptr<ui::Window> _window;
    std::unique_ptr<QVKBSItemModel> _touchBarConvertButton;
    std::unique_ptr<QVKBSItemModel> _touchBarCancelButton;
};

class QV_EXPORT QVConvertProjectToTransitionController : public QVConvertProjectToXControllerBase {
public:
    explicit QVConvertProjectToTransitionController(QVObjCDocument* document);
    const char* defaultNibName() const override { return "QVConvertProjectToTransitionPanel"; }
    void populateWindowUI() override;
    void onPopUpAChanged();
    void onPopUpBChanged();
    bool selectedTransitionAIsNewPlaceholder() const;
    bool selectedTransitionBIsNewPlaceholder() const;
    std::uint32_t selectedTransitionANodeID() const;
    std::uint32_t selectedTransitionBNodeID() const;

    std::shared_ptr<WGPopUpButton> _transitionAPopUpBtn;
    std::shared_ptr<WGPopUpButton> _transitionBPopUpBtn;

    void addPopUps(ui::View& content) override;
};

class QV_EXPORT QVConvertProjectToEffectController : public QVConvertProjectToXControllerBase {
public:
    explicit QVConvertProjectToEffectController(QVObjCDocument* document);
    const char* defaultNibName() const override { return "QVConvertProjectToEffectPanel"; }
    void populateWindowUI() override;
    bool selectedEffectSourceIsNewPlaceholder() const;
    std::uint32_t selectedEffectSourceNodeID() const;

    std::shared_ptr<WGPopUpButton> _effectSourcePopUpBtn;

    void addPopUps(ui::View& content) override;
};

class QV_EXPORT QVConvertProjectToTitleController : public QVConvertProjectToXControllerBase {
public:
    explicit QVConvertProjectToTitleController(QVObjCDocument* document);
    const char* defaultNibName() const override { return "QVConvertProjectToTitlePanel"; }
    void populateWindowUI() override;
    bool selectedTitleSourceIsNone() const;
    bool selectedTitleSourceIsNewPlaceholder() const;
    std::uint32_t selectedTitleSourceNodeID() const;

    std::shared_ptr<WGPopUpButton> _titleSourcePopUpBtn;

    void addPopUps(ui::View& content) override;
};

/// Installs on a window document the hook that shows these sheets and ends
/// them through the document's sheet-end methods.
QV_EXPORT void QVInstallConversionSheets(QVObjCDocument& document);
