#pragma once

#include <paneline/PanelineExport.h>
#include <paneline/QVViewController.h>

/// A row with a channel's label and value; the heading of a folder.
class PN_EXPORT QVLabeledParamController : public QVViewController {
public:
    /// Rows are this tall until their content says otherwise.
    static constexpr double kRowHeight = 22.0;
    QVLabeledParamController(QVChannelBase* channel, YNBuildContext* context);
    void setIsBrick(bool on) { _brick = on; }
    bool isBrick() const { return _brick; }
    /// Whether the context asked for an animation control in the heading
    /// ("WantsAnimControlInBrickHeading") when the row was made.
    bool hasAnimControlInBrickHeading() const { return _animInHeading; }

private:
    bool _brick = false;
    bool _animInHeading = false;
};
