#pragma once

#include <Talvex/UI/QVProViewModule.h>

/// The tab of the layers list in the project panel. So far an empty pane; the list
/// comes with the lists.
class QV_EXPORT QVLayerListModule : public QVProViewModule {
public:
    QVLayerListModule();
    ~QVLayerListModule() override;
    const char* moduleClassName() const override { return "QVLayerListModule"; }

protected:
    std::shared_ptr<ui::View> makeView() override;
};
