#pragma once

#include <handlewick/HKMotionPathBase.h>

/// The path a keyframed position traces: its samples between the first and
/// the last keyframe and a handle at each keyframe (parts kKeyframePartBase +
/// index, in keyframe order). A subclass samples the position
/// (getAnimationSamples) and moves a keyframe (moveKeyframe).
class HK_EXPORT HKAnimationPath : public HKMotionPathBase {
public:
    static constexpr std::int32_t kKeyframePartBase = 1000;

    HKAnimationPath(HKHostDelegate* host, HKViewDelegate* view, HKObjectDelegate* object, QVChannelBase* channel);
    ~HKAnimationPath() override;

    /// The path's samples and the keyframes' points; NO (the base) for none.
    virtual bool getAnimationSamples(std::vector<KWVector3<double>>& samples,
                                     std::vector<KWVector3<double>>& keyframes);
    /// Moves keyframe index by a film offset from where it was at the press
    /// (the base does nothing).
    virtual void beginKeyframeMove(int index);
    virtual void moveKeyframe(int index, double dx, double dy);
    virtual void endKeyframeMove(int index);

    bool buildPathSamples(std::vector<KWVector3<double>>& samples) override;
    void draw() override;
    void mouseDown(const ui::Event& e) override;
    void mouseDragged(const ui::Event& e) override;
    void mouseUp(const ui::Event& e) override;

    /// The keyframes' points after the last update (film space).
    const std::vector<KWVector3<double>>& keyframePoints() const { return _keyframes; }
    int movingKeyframe() const { return _moving; }

    /// The selected keyframes (indices in keyframe order). A press on a
    /// keyframe part selects that keyframe alone unless it already is
    /// (extend toggles it instead); a press elsewhere changes nothing.
    const std::vector<int>& getSelection() const { return _selectedKeys; }
    void clearSelection() override { _selectedKeys.clear(); }
    void selectKeyframeAtPart(std::int32_t part, bool extend);
    /// Selects the keyframes inside the film rectangle spanned by the two
    /// corners (replacing the selection); answers how many (none while the
    /// path allows no sweep selection).
    std::size_t selectKeyframesInRect(double x0, double y0, double x1, double y1);
    /// Moves every selected keyframe by one film offset from where each was
    /// at beginSelectionMove, through the keyframe move hooks.
    void beginSelectionMove();
    void moveSelectionBy(double dx, double dy);
    void endSelectionMove();
    bool isMovingSelection() const { return _movingSelection; }

protected:
    std::vector<KWVector3<double>> _keyframes;
    int _moving = -1;
    double _pressX = 0, _pressY = 0;
    std::vector<int> _selectedKeys;
    bool _movingSelection = false;
};
