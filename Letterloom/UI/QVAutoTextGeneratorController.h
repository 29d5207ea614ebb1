#pragma once

#include <Letterloom/UI/LetterloomUIExport.h>
#include <Letterloom/UI/QVAutoTextInspectorController.h>

#include <cstdint>
#include <memory>

class QVSceneNode;
class TXTextGenerator;

/// The generator pane of a text generator's inspector: the rows of the
/// generator's own parameters. Here, one brick of the generator's parameter
/// folder (the number, timecode and time/date generators); the text-from-file
/// generator has a pane of its own. Edits reach the pane only while the
/// layer has a style for insertion; channels changed elsewhere (undo, the
/// canvas) are passed to channelChanged on the next document notification.
class TXUI_EXPORT QVAutoTextGeneratorController : public QVAutoTextInspectorController {
public:
    ~QVAutoTextGeneratorController() override;

    QVChannelBase* getRootChan(QVSceneNode* node) override;
    /// Remembers the layer; its insertion style's root becomes the associated
    /// channel; then the parameter brick (buildGeneratorRows).
    void buildUI(QVSceneNode* node, YNBuildContext* context) override;
    void channelChanged(QVChannelBase* channel, const CMTime& time, std::uint32_t qualifiers) override;
    void notify(std::uint32_t flags) override;
    /// The pane outlives its inspector a while (the event that closed it
    /// may still be running through its rows).
    void delayedRelease() { _delayedRelease = true; }
    bool isDelayedRelease() const { return _delayedRelease; }
    /// The styles of the text are not the pane's concern.
    void resetOrAddAssociatedStyle(const std::shared_ptr<TXTextStyle>& style, bool reset) override;

    /// The parameter folder of a number, timecode or time/date generator.
    static QVChannelBase* generatorFolder(QVSceneNode* node);

protected:
    using QVAutoTextInspectorController::QVAutoTextInspectorController;
    friend class QVAutoInspectorController;
    /// The rows below the layer's step; here the brick of generatorFolder
    /// (each generator's own pane adds its rows and updates).
    virtual void buildGeneratorRows(QVSceneNode* node, YNBuildContext* context);
    TXTextGenerator* generator() const;
    /// An animating generator's Start and End rows take the Value row's
    /// column widths (Value, hidden then, keeps its place); a still one's
    /// Value row takes Start's.
    void matchAnimateColumns(QVChannelBase* value, QVChannelBase* start, QVChannelBase* end, bool animate);

private:
    bool _delayedRelease = false;
};
