#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

#include <ui/Geometry.h>

#include <functional>
#include <memory>

class QVLabelText;
class WGButton;

namespace ui {
class View;
}

/// The label at the start of a row: the channel's name (or the name the
/// delegate puts in its place) in a label text.
class PN_EXPORT QVChanLabelController : public QVViewController {
public:
    QVChanLabelController(QVChannelBase* channel, YNBuildContext* context);
    /// The kit's view and label text, made unless generateUI is false (a
    /// subclass then makes its own label text).
    QVChanLabelController(QVChannelBase* channel, YNBuildContext* context, bool generateUI);
    ~QVChanLabelController() override;

    QVLabelText* labelText() const { return _pLabelText.get(); }
    /// The text shown for channel.
    virtual KWString labelTextForChannel(QVChannelBase* channel);
    /// A text shown in place of the channel's name (empty: none), before
    /// any name the delegate would put there.
    void setCustomLabelString(const KWString& text);
    const KWString& customLabelString() const { return _customLabel; }
    void update() override;
    void setIsLabelHidden(bool hidden) override;
    /// The label takes the label column alone (its view `labelWidth` wide),
    /// and its text the room left after its own left inset, 4 points kept
    /// before the value column (a HUD's label text keeps the kit's width).
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    /// Lays the label text out for a label column `labelWidth` wide, as
    /// above, the view left as it is. A name that does not fit is cut at its
    /// end and shown whole in the text's tool tip; one that fits has none.
    virtual void fitLabelText(double labelWidth);
    /// The label column its whole text needs: the text's offset, its width
    /// and the margin after it (0 when hidden or empty).
    double suggestedMinLabelWidth() override;

    /// The row's parameter menu asked for a reset of `channel` (the row's
    /// channel): it and the same channel of every other object the row
    /// edits go back to their defaults, as one edit of the row. The heading
    /// of a folder that targets its subcontrollers' channels resets the
    /// channels of the rows below instead (the folder itself is left as
    /// it is), as one edit of the heading. A label whose row resets
    /// otherwise (a compound row) answers this itself.
    virtual void resetChannel(QVChannelBase* channel);

    /// A label text at frame for this row: its controller the row, the
    /// parameter menu as the context says (offered without one), the HUD
    /// look in a HUD. Not yet in the view (see setLabelText).
    std::shared_ptr<QVLabelText> makeLabelTextWithFrame(const ui::Rect& frame, YNBuildContext* context);

protected:
    /// Puts `text` in as the label text (a subview of the view).
    void setLabelText(std::shared_ptr<QVLabelText> text);
    std::shared_ptr<QVLabelText> _pLabelText;
    KWString _customLabel;
    /// The label column the text was last laid out for (negative: not yet).
    double _labelColumnWidth = -1;
};

/// The label of a folder: a disclosure triangle, an enable check box for a
/// folder that has one (fold flag 0x20000) and the name.
class PN_EXPORT QVFolderLabelController : public QVChanLabelController {
public:
    QVFolderLabelController(QVChannelBase* channel, YNBuildContext* context);
    QVFolderLabelController(QVChannelBase* channel, YNBuildContext* context, bool hasDisclosureButton,
                            bool hideEnableButton);
    ~QVFolderLabelController() override;

    WGButton* disclosureButton() const { return _disclosure.get(); }
    /// Hides (or shows again) the disclosure triangle; the name keeps its
    /// place. A heading whose folder must stay as it is may keep its
    /// triangle by answering otherwise.
    virtual void setIsDisclosureButtonHidden(bool hidden);
    /// The row's new width; the custom button keeps to the right edge.
    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    WGButton* enableButton() const { return _pEnableButton.get(); }
    /// Sets the name shown and whether the enable box is there.
    virtual void setName(const KWString& name, bool hasEnableButton, YNBuildContext* context);
    /// The folder's shown state: the triangle open or closed, the enable box
    /// from the folder (and its associated folders: mixed when they differ).
    void update() override;
    /// The enable box was clicked: every folder is switched on or off.
    void setEnabledFromUser(bool on);
    /// Puts `box` in the enable box's place (its frame, state and place in
    /// the row) for a heading whose box answers clicks its own way; the
    /// box's action is the caller's. Nothing happens without an enable box.
    void replaceEnableButton(std::shared_ptr<WGButton> box);

    void enable() override;
    void disable() override;

    /// An optional button of the owner's at the heading's right end (a
    /// pull-down, an add button): kept 4 points from the right edge and
    /// centred in the row's height as the row resizes; its action is the
    /// owner's. A null button takes the one there away.
    void setCustomButton(std::shared_ptr<ui::View> button);
    ui::View* customButton() const { return _custom.get(); }
    /// Shows or hides the custom button (shown when set).
    void setDisplayCustomButton(bool shown);
    bool isDisplayingCustomButton() const;
    /// A heading keeps the row's button as its custom button.
    void addButton(std::shared_ptr<ui::View> button, bool display) override;
    /// Told true when the pointer comes over the heading and false when it
    /// leaves (the heading's clicks stay its own); null stops following it.
    void setHoverHandler(std::function<void(bool inside)> handler);

private:
    void layOutCustomButton();
    /// Moves the name's left edge by dx (its right edge kept).
    void shiftLabelText(double dx);
    std::shared_ptr<WGButton> _disclosure;
    std::shared_ptr<WGButton> _pEnableButton;
    std::shared_ptr<ui::View> _custom;
    std::shared_ptr<ui::View> _hoverArea;
    double _disclosureShift = 0; ///< how far the name was moved for the triangle
};
