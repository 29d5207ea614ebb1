#pragma once

#include <Talvex/UI/QVMainContainerModule.h>
#include <Talvex/UI/QVProViewModule.h>

/// The main toolbar across the top of the project window (30 points high). Its cells, the time display and the
/// transport buttons come later; so far it is its place in the window.
class QV_EXPORT QVToolbarModule : public QVProViewModule {
public:
    QVToolbarModule();
    ~QVToolbarModule() override;

protected:
    std::shared_ptr<ui::View> makeView() override;
};
