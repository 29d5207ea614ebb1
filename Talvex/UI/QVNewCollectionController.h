#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TMCollection;
class TMCollectionHeader;
class TMManager;
class TMTheme;
class WGButton;
class WGTextField;
namespace ui {
class Image;
class Painter;
class View;
class Window;
struct Rect;
} // namespace ui

/// What the two naming panels share: a name field, a message line, Create
/// and Cancel, run modally (as a sheet on a window, or on their own).
class QV_EXPORT QVTBNamePanel {
public:
    virtual ~QVTBNamePanel();
    QVTBNamePanel(const QVTBNamePanel&) = delete;
    QVTBNamePanel& operator=(const QVTBNamePanel&) = delete;

    /// Runs the panel as a sheet on `window` (null: on its own) until Create
    /// or Cancel; answers 1 for a creation, 0 otherwise (0 at once without a
    /// main loop).
    int openModalSheetForWindow(ui::Window* window);
    int openModalDialogue() { return openModalSheetForWindow(nullptr); }

    /// Checks the name: the message says when it is taken, Create follows.
    virtual void validateName() = 0;
    /// Makes the thing named (nothing while Create is off).
    virtual void create() = 0;
    void cancel();

    ui::Window* window() const { return _window.get(); }
    WGTextField& nameTextField() const { return *_nameTextField; }
    WGTextField& messageTextField() const { return *_messageTextField; }
    WGButton& createButton() const { return *_createButton; }
    /// Replaces the panel's text and clicks with a test's or a script's:
    /// called while the panel runs, in the main loop, once it is shown.
    static void setRunHook(std::function<void(QVTBNamePanel& panel)> hook);

protected:
    QVTBNamePanel(TMManager& manager, const char* titleKey);
    void endModal(int code);
    void setMessage(const std::string& text);
    void setCreateEnabled(bool enabled);

    TMManager& _manager;
    std::shared_ptr<WGTextField> _nameTextField;
    std::shared_ptr<WGTextField> _messageTextField;
    std::shared_ptr<WGButton> _createButton;
    std::shared_ptr<WGButton> _cancelButton;
    std::shared_ptr<ui::View> _view;
    std::unique_ptr<ui::Window> _window;
    bool _running = false;
    int _code = 0;
};

/// The panel that names a new collection under a category header: it
/// offers a free name, says when a typed one is taken, refuses names that
/// are no file name, and makes the collection's folder.
class QV_EXPORT QVNewCollectionController : public QVTBNamePanel {
public:
    QVNewCollectionController(TMManager& manager, TMCollectionHeader* destination);
    ~QVNewCollectionController() override;

    void validateName() override;
    void create() override;
    /// The collection made by Create, or null.
    const std::shared_ptr<TMCollection>& newCollection() const { return _newCollection; }

private:
    TMCollectionHeader* _destination;
    std::shared_ptr<TMCollection> _newCollection;
    bool _creatingCollection = false;
    std::uint64_t _listObserver = 0;
};

/// The panel that names a new user theme.
class QV_EXPORT QVNewThemeController : public QVTBNamePanel {
public:
    explicit QVNewThemeController(TMManager& manager);
    ~QVNewThemeController() override;

    void validateName() override;
    void create() override;
    const std::shared_ptr<TMTheme>& newTheme() const { return _newTheme; }

private:
    std::shared_ptr<TMTheme> _newTheme;
    bool _creatingTheme = false;
};

/// The look of the browser's add and remove segments: one picture over the
/// whole segment, "Add" for the segment that makes collections, "Remove"
/// otherwise, "Pressed" while highlighted, "Normal", or "Disabled".
class QV_EXPORT QVTBSegmentedCell {
public:
    explicit QVTBSegmentedCell(std::string action) : _action(std::move(action)) {}
    void setEnabled(bool enabled) { _enabled = enabled; }
    void setHighlighted(bool highlighted) { _highlighted = highlighted; }
    /// "M_TemplateBrowser_" + set + "_" + state.
    std::string imageName() const;
    void drawWithFrame(ui::Painter& painter, const ui::Rect& frame) const;

private:
    std::string _action;
    bool _enabled = true;
    bool _highlighted = false;
};
