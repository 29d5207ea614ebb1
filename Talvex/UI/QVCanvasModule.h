#pragma once

#include <Talvex/UI/QVProViewModule.h>

#include <cmtime/CMTime.h>
#include <ui/Color.h>

/// The canvas area of the project window. So far its view shows the canvas
/// background colour; it moves the scene's current time and answers the
/// transport's questions (it never plays yet).
class QV_EXPORT QVCanvasModule : public QVProViewModule {
public:
    QVCanvasModule();
    ~QVCanvasModule() override;

    /// The canvas background colour: sRGB 31/255 grey, opaque.
    static ui::Color qvCanvasBackgroundColor();

    /// Moves the scene of the window's document to `time` and posts the
    /// current-time notification (2). Nothing without a document.
    void setCurrentTime(const CMTime& time);
    void stopPause() {}
    void pause(void* /*sender*/) {}
    bool isPlaying() const { return false; }

protected:
    std::shared_ptr<ui::View> makeView() override;
};
