#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>

#include <memory>

class QVChannelBase;
class QVScene;

/// The undo step around a run of edits from the text inspector or the text
/// heads-up display: opened before the first row changes a channel, closed
/// after the change. A capture that no change closes (a menu opened and
/// closed without a choice, a refused edit) ends with the pass of the main
/// loop that opened it, so that later edits are steps of their own.
class TXUI_EXPORT TXChannelCapture {
public:
    bool isOpen() const { return _open; }
    /// Opens the step on `scene`, named after `channel`'s undo name; nothing
    /// while one is open or without a scene.
    void start(QVChannelBase* channel, QVScene* scene);
    /// Closes the open step, if any.
    void end();

private:
    bool _open = false;
    QVScene* _scene = nullptr;
    // Expires with the step (or this object), so that the main-loop pass's
    // end does nothing after the step has closed.
    std::shared_ptr<int> _token;
};
