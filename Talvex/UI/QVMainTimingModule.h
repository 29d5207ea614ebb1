#pragma once

#include <Talvex/UI/QVProViewModule.h>

/// The timing area below the canvas (timeline and curve editor). So far an empty pane.
class QV_EXPORT QVMainTimingModule : public QVProViewModule {
public:
    QVMainTimingModule();
    ~QVMainTimingModule() override;

protected:
    std::shared_ptr<ui::View> makeView() override;
};
