#pragma once

#include <Talvex/UI/QVProViewModule.h>

/// The tab of the audio list in the project panel. So far an empty pane; the list
/// comes with the lists.
class QV_EXPORT QVAudioListModule : public QVProViewModule {
public:
    QVAudioListModule();
    ~QVAudioListModule() override;
    const char* moduleClassName() const override { return "QVAudioListModule"; }

protected:
    std::shared_ptr<ui::View> makeView() override;
};
