#pragma once

#include <Talvex/UI/QVProViewModule.h>

class QVMainTimelineModule;

/// The timing area below the canvas. So far it holds the timeline shell,
/// filling it.
class QV_EXPORT QVMainTimingModule : public QVProViewModule {
public:
    QVMainTimingModule();
    ~QVMainTimingModule() override;
    const char* moduleClassName() const override { return "QVMainTimingModule"; }

    QVMainTimelineModule* timelineModule() const { return _timeline.get(); }
    /// Whether the area may be folded away: always without a second-screen
    /// window; with one, only while the canvas is not on it.
    bool canBeCollapsed(const WGViewModule* sender) const;

protected:
    std::shared_ptr<ui::View> makeView() override;
    void layoutSubmodules() override;

private:
    std::shared_ptr<QVMainTimelineModule> _timeline;
};
