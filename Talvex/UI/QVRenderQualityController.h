#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

class QVDocument;
class WGButton;
class WGPopUpButton;

namespace ui {
class View;
class Window;
} // namespace ui

/// The window in which the canvas render quality of a document is set by
/// hand: the overall quality, the text quality and three switches (high
/// quality resampling, shape antialiasing, 3D intersection antialiasing).
/// A preset sets the rest; a hand-made combination that matches no preset is
/// "custom" (8). OK writes all four viewer states of the document.
class QV_EXPORT QVRenderQualityController {
public:
    /// The overall choice that matches no preset.
    static constexpr int kCustomQuality = 8;

    QVRenderQualityController();
    virtual ~QVRenderQualityController();
    QVRenderQualityController(const QVRenderQualityController&) = delete;
    QVRenderQualityController& operator=(const QVRenderQualityController&) = delete;

    /// Shows the window for `document` and runs it modally; true when the
    /// user confirmed with OK.
    bool openDialog(QVDocument* document);
    /// The window running modally now (null when none), for whoever drives
    /// it from inside its modal loop.
    static QVRenderQualityController* runningDialog();
    /// The window, loaded on the first request (null without an application
    /// to show it in; the controls are made all the same).
    ui::Window* window();
    /// The content the nib made (the controls), loaded on the first request.
    ui::View* contentView();
    void windowDidLoad();
    void windowWillClose();

    void initUIFromProjectSettings();
    /// Fills the controls from what the window edits (the document's viewer
    /// states here).
    virtual void initUIFromSettings() { initUIFromProjectSettings(); }
    /// Writes the controls into what the window edits.
    virtual void storeSettings() { storeProjectSettings(); }
    void _updateCustomQuality();
    /// A preset item of the quality pop-up (its tag 0–6; above 6 only the
    /// shown quality changes).
    void setQuality(int tag);
    void setCustomQuality();
    void setHighQualityResampling();
    void setTextQuality();
    void setShapeAntialiasing();
    void setIntersectionAntialiasing();
    void setFloatingPointMovies();
    void storeProjectSettings();
    void okEdit();
    void cancelEdit();

    int quality() const { return _quality; }
    QVDocument* document() const { return _pDocument; }
    void setDocument(QVDocument* document) { _pDocument = document; }
    /// The tag of the selected item (−1 when none).
    static long selectedTag(const WGPopUpButton& popUp);
    /// Selects the item tagged `tag`; false when there is none.
    static bool selectItemWithTag(WGPopUpButton& popUp, long tag);
    /// Gives both pop-ups an item for the level `tag` when the quality pop-up
    /// has none, at the same index of each (the levels in ascending order,
    /// before the custom item), so that a level read from a file that the
    /// pop-ups do not list is shown and stored as it is.
    void addLevelItemIfMissing(long tag);

    // Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<WGPopUpButton> _qualityPopUp;
    std::shared_ptr<WGButton> _highQualityResamplingButton;
    std::shared_ptr<WGPopUpButton> _textQualityPopUp;
    std::shared_ptr<WGButton> _shapeAntialiasingButton;
    std::shared_ptr<WGButton> _intersectionAntialiasingButton;
    std::shared_ptr<WGButton> _okButton;
    std::shared_ptr<WGButton> _cancelButton;

protected:
    /// The interface file the window is built from.
    virtual const char* nibName() const;
    /// The key of the window's title.
    virtual const char* windowTitleKey() const;
    void endModal(int code);
    bool loadNib();

    QVDocument* _pDocument = nullptr;
    int _quality = 2;

private:
    bool _loaded = false;
    bool _running = false;
    int _modalCode = 0;
    std::unique_ptr<ui::Window> _window;
};

/// Registers the nibs "QVRenderQualityController" and
/// "QVShareQualityController" (whose pop-ups list draft, normal and best).
QV_EXPORT void QVRegisterRenderQualityNib();
