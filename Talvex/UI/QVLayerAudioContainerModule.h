#pragma once

#include <Talvex/UI/QVProTabWrapperModule.h>

/// The project panel left of the canvas: the layers, media and audio lists
/// as tabs 0, 1 and 2.
class QV_EXPORT QVLayerAudioContainerModule : public QVProTabWrapperModule {
public:
    QVLayerAudioContainerModule();
    ~QVLayerAudioContainerModule() override;
    const char* moduleClassName() const override { return "QVLayerAudioContainerModule"; }

    ui::Size viewMinSize() const override { return {240, 360}; }

    void toggleLayerListModule() { toggleTabbedModuleAtIndex(0); }
    void toggleMediaListModule() { toggleTabbedModuleAtIndex(1); }
    void toggleAudioListModule() { toggleTabbedModuleAtIndex(2); }
    void showMediaListModule() { showTabbedModuleAtIndex(1); }
    void showAudioListModule() { showTabbedModuleAtIndex(2); }
};
