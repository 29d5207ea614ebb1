#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

#include <ui/Geometry.h>

#include <string>

class QVChanLabelController;

/// A row with a channel's label and value; the heading of a folder.
///
/// The kit's rows (the subclasses) build themselves with buildRow: the row
/// is one label column and one value column wide, the label controller
/// first, the value controls in valueFrame(), the animation control at
/// the right end when the channel can take keys (not in a HUD).
class PN_EXPORT QVLabeledParamController : public QVViewController {
public:
    /// Rows are this tall until their content says otherwise.
    static constexpr double kRowHeight = 22.0;

    QVLabeledParamController(QVChannelBase* channel, YNBuildContext* context);

    void setIsBrick(bool on) { _brick = on; }
    bool isBrick() const { return _brick; }
    /// Whether the context asked for an animation control in the heading
    /// ("WantsAnimControlInBrickHeading") when the row was made; buildHeading
    /// then adds one for the folder (not in a HUD, nor in a context that
    /// shows no animation controls).
    bool hasAnimControlInBrickHeading() const { return _animInHeading; }

    QVChanLabelController* labelController() const { return _label; }
    /// The value shown, as text (what a person reads in the row).
    virtual std::string displayedValue();
    /// Takes a value typed as text through the row's control, as one edit;
    /// false (nothing changed) for a text the row cannot read.
    virtual bool setValueFromString(const std::string& text);

    void resizeColumnsLabelWidth(double labelWidth, double paramWidth) override;
    void setIsLabelHidden(bool hidden) override;

    /// A row made with nothing in it that heads a folder shows the folder's
    /// heading across the row (the application's heading when it makes one,
    /// else the kit's folder label; no disclosure triangle, since the folder
    /// it heads does not fold). Nothing for a row that has content already
    /// or a channel that is not a folder. The folder controllers call it on
    /// the heading they are given.
    void buildHeading(YNBuildContext* context);
    /// The folder heading buildHeading put in (null when none).
    QVViewController* headingLabel() const { return _headingLabel; }

protected:
    /// Makes the row's frame, label and (withAnim) animation control.
    void buildRow(YNBuildContext* context, bool withLabel = true, bool withAnim = true);
    /// Where the value controls go, in the row's coordinates.
    ui::Rect valueFrame() const;
    /// Lays the value controls out again in valueFrame().
    virtual void layOutValue() {}

public:
    /// The widths of the row's two columns.
    double labelWidth() const { return _labelWidth; }
    double paramWidth() const { return _paramWidth; }

private:
    /// The heading's label up to the animation control, the control at the
    /// row's right end.
    void layOutHeading();

    bool _brick = false;
    bool _animInHeading = false;
    bool _hasAnim = false;
    QVChanLabelController* _label = nullptr;
    QVViewController* _headingLabel = nullptr;
    double _labelWidth;
    double _paramWidth;
};
