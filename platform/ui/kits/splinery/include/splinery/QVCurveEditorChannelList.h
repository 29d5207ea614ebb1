#pragma once

#include <splinery/SplineryExport.h>

#include <ui/View.h>

#include <cstddef>
#include <optional>

class QVChannel;
class QVCurveEditorViewBase;

/// The list beside the curves: one row per channel the curve view shows,
/// its colour and name (the application's display name); a click on a row
/// selects every keypoint of that channel in the view, Shift adding.
class SP_EXPORT QVCurveEditorChannelList : public ui::View {
public:
    static constexpr double kRowHeight = 18;

    explicit QVCurveEditorChannelList(const ui::Rect& frame = ui::Rect());
    ~QVCurveEditorChannelList() override;

    void setCurveView(QVCurveEditorViewBase* view) { _view = view; }
    QVCurveEditorViewBase* curveView() const { return _view; }
    /// The row under a point, if any.
    std::optional<std::size_t> rowAt(ui::Point p) const;
    /// The name a row shows (a subclass hook: the channel's own name).
    virtual std::string nameOfChannel(const QVChannel& channel) const;

    void draw(ui::Painter& painter, const ui::Rect& dirty) override;
    void mouseDown(const ui::Event& e) override;

private:
    QVCurveEditorViewBase* _view = nullptr;
};
