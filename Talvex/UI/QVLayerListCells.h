#pragma once

#include <Talvex/TalvexExport.h>

#include <Talvex/UI/QVInspectorCells.h>

#include <widgetry/WGCell.h>

#include <functional>
#include <memory>
#include <string>

class QVLayerListOutlineView;

/// The name's text in the layers list: drawn only in a layers-list outline
/// view, and as a focused empty field where that view edits a name.
class QV_EXPORT QVEditableTextFieldCell : public WGTextFieldCell {
public:
    QVEditableTextFieldCell();
    std::shared_ptr<WGCell> copy() const override;
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Readies the field editor that edits this cell's text: it takes the
    /// cell's text, font, alignment and line breaking, and writes in the
    /// layers list's default edit colour.
    void setUpFieldEditorAttributes(WGTextFieldCell& editor) const;
};

/// The "Name" column's cell: the object's icon with its badge, the name,
/// the isolate button after the name, and the mask, behaviour and filter
/// buttons at the right end.
class QV_EXPORT QVLayerNameStatusCell : public WGCell {
public:
    enum Button { kMaskButton = 0, kBehaviorButton = 1, kFilterButton = 2 };
    QVLayerNameStatusCell();
    ~QVLayerNameStatusCell() override;
    std::shared_ptr<WGCell> copy() const override;

    // Values handed in before each row is drawn.
    void setImage(const ui::Image& icon) override { _image = icon; }
    const ui::Image& icon() const { return _image; }
    void setBadge(const ui::Image& badge) { _badge = badge; }
    void setDrawDimmedIcon(bool dimmed) { _drawDimmedIcon = dimmed; }
    bool drawDimmedIcon() const { return _drawDimmedIcon; }
    void setTextColor(const ui::Color& color) { _nameField->setTextColor(color); }
    void setEnabled(bool enabled) override;
    void setNameValue(const std::string& name, bool active);
    void setTransparentValues(unsigned bits);
    void setStateValues(unsigned bits);
    void setEnabledValues(unsigned) {}
    /// 0 hides the isolate button, 1 shows it off, 2 on.
    void setIsolateState(int state);

    QVEditableTextFieldCell& nameField() const { return *_nameField; }
    WGButtonCell& button(Button b) const { return *buttonCell(b); }
    WGButtonCell& isolateButton() const { return *_isolateButton; }
    bool isButtonShown(Button b) const { return _shown[b]; }
    bool isIsolateShown() const { return _isolateShown; }

    // Geometry, for a cell frame.
    double reservedButtonWidth(const ui::Rect& frame) const;
    ui::Rect nameRect(const ui::Rect& frame) const;
    /// Button i (0 mask, 1 behaviour, 2 filter), shown or not.
    ui::Rect buttonCellRect(const ui::Rect& frame, int index) const;
    /// The name rectangle without the icon area.
    ui::Rect textRect(const ui::Rect& frame) const;
    ui::Rect isolateRect(const ui::Rect& frame, const ui::Painter* measurer = nullptr) const;

    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    WGCellHitResult hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView) override;
    bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& view) override;
    /// Starts editing the name in `editor`: remembers the view (and, with an
    /// event, the row and column under it, handed to the outline view as its
    /// editing row and column), tells the view a name is being edited, and
    /// readies the editor. Answers the edit rectangle: the name rectangle
    /// after the icon.
    ui::Rect editWithFrame(const ui::Rect& cellFrame, ui::View& controlView, WGTextFieldCell& editor,
                           const ui::Event* event);

    /// The OR of the tags of the mask, behaviour and filter buttons that are on.
    unsigned buttonValue() const;
    bool reportsValueAfterTracking() const override { return false; }
    long trackingRow() const { return _trackingRow; }
    long trackingColumn() const { return _trackingColumn; }

private:
    void rememberTracking(const ui::Event& event, ui::View& controlView);
    void changeButtonValue();
    void isolate();

    std::shared_ptr<QVEditableTextFieldCell> _nameField;
    ui::Image _image;
    ui::Image _badge;
    /// The button cell of a Button.
    std::shared_ptr<WGButtonCell>& buttonCell(int b);
    const std::shared_ptr<WGButtonCell>& buttonCell(int b) const;

    std::shared_ptr<WGButtonCell> _maskButton;
    std::shared_ptr<WGButtonCell> _behaviorButton;
    std::shared_ptr<WGButtonCell> _filterButton;
    std::shared_ptr<WGButtonCell> _isolateButton;
    bool _shown[3] = {false, false, false};
    bool _isolateShown = false;
    bool _activeName = false;
    bool _drawDimmedIcon = false;
    long _trackingRow = -1;
    long _trackingColumn = -1;
};

/// The "Lock" column's cell: link, 3D and lock buttons.
class QV_EXPORT QVLayerLockStatusCell : public WGCell {
public:
    enum Button { kLinkButton = 0, k3DButton = 1, kLockButton = 2 };
    QVLayerLockStatusCell();
    ~QVLayerLockStatusCell() override;
    std::shared_ptr<WGCell> copy() const override;

    void setTransparentValues(unsigned bits);
    void setStateValues(unsigned bits);
    void setEnabledValues(unsigned bits);
    WGButtonCell& button(Button b) const { return *buttonCell(b); }
    bool isButtonShown(Button b) const { return _shown[b]; }

    ui::Rect buttonCellRect(const ui::Rect& frame, int index) const;
    /// The button (0 link, 1 3D, 2 lock) whose square holds the event, shown
    /// or not; −1 elsewhere.
    int pointInButton(const ui::Rect& frame, ui::View& view, const ui::Event& event) const;

    void drawWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// The hit test of the first shown button whose square holds the point
    /// (the base cell's elsewhere); a button hit tells the document what
    /// changes (link 0x40000, 3D 136, lock 128).
    WGCellHitResult hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView) override;
    bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp) override;
    unsigned buttonValue() const;
    /// The buttons' action: the OR of the tags of the buttons that are on
    /// goes to the data source for the tracked row, whose cell is redrawn.
    void changeButtonValue();
    bool reportsValueAfterTracking() const override { return false; }
    /// The notification flag a change of the button posts.
    static unsigned notificationForButton(int button);

private:
    void rememberTracking(const ui::Event& event, ui::View& controlView);
    /// The shown button whose square holds the event, or −1.
    int shownButtonAt(const ui::Rect& frame, ui::View& view, const ui::Event& event) const;
    void notifyDocument(int button) const;

    /// The button cell of a Button.
    std::shared_ptr<WGButtonCell>& buttonCell(int b);
    const std::shared_ptr<WGButtonCell>& buttonCell(int b) const;

    std::shared_ptr<WGButtonCell> _linkButton;
    std::shared_ptr<WGButtonCell> _3DButton;
    std::shared_ptr<WGButtonCell> _lockButton;
    bool _shown[3] = {false, false, true};
    long _trackingRow = -1;
    long _trackingColumn = -1;
};

/// The "Show" (and "LayerOrdered") check box, with a warning state.
class QV_EXPORT QVLayerEnableCell : public QVEnableCell {
public:
    QVLayerEnableCell();
    std::shared_ptr<WGCell> copy() const override;
    void setShowValue(bool show) { _showCell = show; }
    bool showValue() const { return _showCell; }
    void setShowWarning(bool warning) { _showWarning = warning; }
    bool showWarning() const { return _showWarning; }
    /// The row of the last click on any enable cell.
    static long trackingRow();
    static const ui::Image& warningImage();

    /// A check box: 1 on, 0 off, −1 mixed.
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    bool trackMouse(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView, bool untilMouseUp) override;
    /// Keeps the row under the event as the shared tracking row; a disabled
    /// box answers as an enabled one while Option is held.
    WGCellHitResult hitTestForEvent(const ui::Event& event, const ui::Rect& cellFrame, ui::View& controlView) override;
    bool reportsValueAfterTracking() const override { return !_showWarning; }
    /// The state a click leaves: unchanged when its mouse-down had Option
    /// held (the module solos instead), else the check box's next state (on
    /// from off, off from on or mixed).
    void setNextState();

private:
    bool _showCell = true;
    bool _showWarning = false;
    /// Whether the mouse-down being tracked had Option held.
    bool _optionMouseDown = false;
};

/// The opacity slider; hidden, it draws nothing but keeps its column.
class QV_EXPORT QVLayerOpacityCell : public WGSliderCell {
public:
    std::shared_ptr<WGCell> copy() const override;
    void setShowValue(bool show) { _showCell = show; }
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    /// Always measured as a horizontal slider, whatever frame it was drawn in.
    ui::Size cellSizeForBounds(const ui::Rect& bounds) const override;

private:
    bool _showCell = true;
};

/// The blend-mode pop-up: shows the title of the item at its value.
class QV_EXPORT QVLayerBlendCell : public WGTextFieldCell {
public:
    std::shared_ptr<WGCell> copy() const override;
    void setShowValue(bool show) { _showCell = show; }
    void drawInteriorWithFrame(ui::Painter& painter, const ui::Rect& cellFrame, ui::View& controlView) override;
    std::shared_ptr<ui::Menu> menuForEvent(const ui::Event&, const ui::Rect&, ui::View&) override { return nullptr; }

private:
    bool _showCell = true;
};

/// The preview: a framed image cell that draws as every framed cell does
/// (fill, frame and image); the list sets its frame, shadow and fill.
class QV_EXPORT QVLayerFramedImageCell : public QVFramedImageCell {
public:
    using QVFramedImageCell::QVFramedImageCell;
    std::shared_ptr<WGCell> copy() const override;
};
