#pragma once

#include <paneline/PanelineExport.h>

#include <widgetry/WGColorWell.h>
#include <widgetry/WGTextField.h>

#include <ui/Color.h>
#include <ui/DragSession.h>
#include <ui/View.h>

#include <functional>

class QVViewController;

/// The document view of an inspector pane: it knows the pane's root
/// controller, to which it passes the edit menu's commands.
class PN_EXPORT YNRootView : public ui::View {
public:
    explicit YNRootView(const ui::Rect& frame = ui::Rect());
    QVViewController* rootCtlr() const { return _root; }
    void setRootCtlr(QVViewController* root) { _root = root; }

private:
    QVViewController* _root = nullptr;
};

/// A container whose y axis runs down (the interface layer's views are
/// flipped already; the class marks the containers the kit makes).
class PN_EXPORT QVFlippedView : public ui::View {
public:
    using ui::View::View;
    bool isFlipped() const override { return true; }
    /// The secondary separator: a one-point line along the view's top edge
    /// that sets a row off from the one above it (off by default).
    void setIsSecondarySeparatorEnabled(bool on);
    bool isSecondarySeparatorEnabled() const { return _secondarySeparator; }
    /// The separator's colour, a little lighter than the inspector's ground.
    static ui::Color secondarySeparatorColor() { return ui::Color::white(0.27); }
    /// A row that draws its selection highlight whatever has the keyboard:
    /// while it is set and the row is selected, the selection colour fills
    /// the view behind its subviews (off by default).
    void setAlwaysDrawsSelectionHighlight(bool on);
    bool alwaysDrawsSelectionHighlight() const { return _alwaysDrawsSelectionHighlight; }
    /// Whether the row the view shows is selected (its controller keeps it).
    void setIsSelected(bool selected);
    bool isSelected() const { return _selected; }
    /// The highlight's colour: the kit's selected-row colour.
    static ui::Color selectionHighlightColor();
    /// Marks the view as one material layer of a stack: a one-point line
    /// along its bottom edge, in the separator's colour, sets it off from the
    /// layer below (off by default).
    void setIsMaterialLayer(bool on);
    bool isMaterialLayer() const { return _materialLayer; }
    void draw(ui::Painter& painter, const ui::Rect& dirty) override;

private:
    bool _secondarySeparator = false;
    bool _alwaysDrawsSelectionHighlight = false;
    bool _selected = false;
    bool _materialLayer = false;
};

/// The text of a row's label: not editable unless a controller makes it
/// so; it knows its controller and whether it offers the parameter menu.
/// It is where the row takes drops: the types and every step of a drop
/// onto it are the tree delegate's, for the label's controller (whose
/// channel is the row's) and the drop location 1 (onto the row).
class PN_EXPORT QVLabelText : public WGTextField, public ui::DragDestination {
public:
    explicit QVLabelText(const ui::Rect& frame = ui::Rect());
    QVViewController* controller() const { return _controller; }
    void setController(QVViewController* controller) { _controller = controller; }
    bool offersParameterMenu() const { return _parameterMenu; }
    void setOffersParameterMenu(bool on) { _parameterMenu = on; }

    /// What a double click on the text does (a label whose name can be
    /// edited starts the edit); unset, the click goes on like any other.
    using DoubleClickAction = std::function<void(QVLabelText& text)>;
    void setDoubleClickAction(DoubleClickAction action) { _doubleClick = std::move(action); }
    /// A single click selects the controller's row where it takes click
    /// selection (QVViewController::clickSelect); a drag of 4 points or
    /// more from there is the row's drag (beginDragFromLabel). On the label
    /// of another row of an inspector (not a heads-up display's) the press
    /// goes on as any other, and a drag of 4 points or more selects the
    /// row's channels (selectForDrag) and is the row's drag.
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    std::vector<std::string> registeredDraggedTypes() const override;
    ui::DragOperation draggingEntered(const ui::DraggingInfo& info) override;
    ui::DragOperation draggingUpdated(const ui::DraggingInfo& info) override;
    bool prepareForDragOperation(const ui::DraggingInfo& info) override;
    bool performDragOperation(const ui::DraggingInfo& info) override;

private:
    QVViewController* _controller = nullptr;
    bool _parameterMenu = true;
    DoubleClickAction _doubleClick;
    /// Where a click that may become a drag went down (window coordinates).
    ui::Point _mouseDownPoint;
    bool _mayDrag = false;
    /// A press on the label of a row that takes no click selection.
    bool _mayDragRow = false;
};

/// The kit's colour well.
class PN_EXPORT QVColorWell : public WGColorWell {
public:
    using WGColorWell::WGColorWell;
};

/// Gives a text field the heads-up display's look.
PN_EXPORT void HUDifyTextField(WGTextField& field);
