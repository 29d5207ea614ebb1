#pragma once

#include <Talvex/Application/QVCPPObserver.h>
#include <Talvex/TalvexExport.h>

#include <ui/Responder.h>

#include <memory>
#include <string>

namespace ui {
class Window;
}

class QVAudioEditorWindow;
class QVObjCDocument;
class QVProjectWindowController;
class QVShareQualityController;

/// The window document's link of a project window's responder chain, right
/// behind the document key responder: the commands of the File and Edit
/// menus that act on the document as a whole. Undo and Redo run the
/// document's undo manager and are titled after the step they undo or
/// redo; Save, Save As and Revert use the document's save operations (whose
/// writes replace the file atomically); Close asks about unsaved changes
/// first. It keeps the window's title (the document's name, marked while
/// there are unsaved changes), and sends keys without a command modifier
/// that no view took (Delete) to the main menu's item for them.
class QV_EXPORT QVDocumentWindowResponder : public ui::Responder, public QVCPPObserver {
public:
    explicit QVDocumentWindowResponder(QVObjCDocument* document);
    ~QVDocumentWindowResponder() override;
    QVDocumentWindowResponder(const QVDocumentWindowResponder&) = delete;
    QVDocumentWindowResponder& operator=(const QVDocumentWindowResponder&) = delete;

    QVObjCDocument* document() const { return _document; }
    /// The window controller whose modules show the document: a revert
    /// takes them out of the window while the content is replaced and puts
    /// them back on the new content.
    void setWindowController(QVProjectWindowController* controller) { _controller = controller; }
    /// The window whose title follows the document and whose close the
    /// document's question guards (null: none).
    void setWindow(ui::Window* window);
    ui::Window* window() const { return _window; }

    /// The unsaved-changes mark in front of the title.
    static constexpr const char* kEditedMark = "*";
    /// The document's file name ("Untitled" while it has none), with the
    /// mark in front while the document has unsaved changes.
    std::string windowTitle() const;
    /// Gives the window the title again.
    void updateWindowTitle();

    /// "Undo " and "Redo " followed by the undo manager's step name (the
    /// bare word without one).
    std::string undoMenuTitle() const;
    std::string redoMenuTitle() const;

    void undo(void* sender);
    void redo(void* sender);
    void saveDocument(void* sender);
    void saveDocumentAs(void* sender);
    /// Asks whether to throw the changes away, then reads the file again.
    void revertDocumentToSaved(void* sender);
    /// Closes the window when shouldCloseDocument lets it.
    void performClose(void* sender);
    /// Shows the curve editor (and the timing area it lives in) or hides it.
    void toggleCurveEditor();
    /// Runs the render quality window on the scene's export settings; OK
    /// that changed them marks the document edited. True on OK.
    bool showShareRenderQuality();
    /// The render quality window while it runs, else null.
    QVShareQualityController* shareQualityDialog() const { return _shareQuality.get(); }
    /// Whether the timing area that holds the curve editor is shown.
    bool curveEditorAreaShown() const;
    /// Opens the document's audio editor (made on the first request) and
    /// brings it forward.
    void showAudioEditor();
    /// The audio editor, once opened (closing its window keeps it).
    QVAudioEditorWindow* audioEditor() const { return _audioEditor.get(); }

    /// Whether the document may go: without unsaved changes at once; else
    /// the user is asked (Save, Cancel, Don't Save): Save saves and lets it
    /// go when the save succeeded, Don't Save lets it go as it is, Cancel
    /// keeps it.
    bool shouldCloseDocument();

    void keyDown(const ui::Event& e) override;
    /// The document's notifications: the title follows the change count.
    void notify(unsigned int flags) override;

private:
    QVObjCDocument* _document;
    QVProjectWindowController* _controller = nullptr;
    ui::Window* _window = nullptr;
    /// The undo manager's listener holds it weakly: it outlives nothing.
    std::shared_ptr<QVDocumentWindowResponder*> _alive;
    std::unique_ptr<QVShareQualityController> _shareQuality;
    std::unique_ptr<QVAudioEditorWindow> _audioEditor;
};
