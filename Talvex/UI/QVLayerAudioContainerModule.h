#pragma once

#include <Talvex/UI/QVProViewModule.h>

/// The layers, media and audio lists' tabs, left of the canvas. So far an empty pane; the tabs and the lists come
/// with the lists.
class QV_EXPORT QVLayerAudioContainerModule : public QVProViewModule {
public:
    QVLayerAudioContainerModule();
    ~QVLayerAudioContainerModule() override;

protected:
    std::shared_ptr<ui::View> makeView() override;
};
