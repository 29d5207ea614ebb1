#pragma once

#include <Talvex/UI/QVProViewModule.h>

/// The tab of the media list in the project panel. So far an empty pane; the list
/// comes with the lists.
class QV_EXPORT QVFootageListModule : public QVProViewModule {
public:
    QVFootageListModule();
    ~QVFootageListModule() override;
    const char* moduleClassName() const override { return "QVFootageListModule"; }

protected:
    std::shared_ptr<ui::View> makeView() override;
};
