#pragma once

// The row of the Audio behaviour's "Audio Behavior Graph" folder: the
// spectrum display with its two gutters and value bar, a play button that
// previews the behaviour's source audio, and a spinner with a text field that
// show the progress of the behaviour's analysis. The views come from the nib
// "QVAudioBHGraphController"; document notifications keep the graph's time,
// the play button and the progress up to date.

#include <Behaviors/BehaviorsExport.h>

#include <paneline/QVViewController.h>

#include <cstdint>
#include <memory>
#include <string>

class QVAudioBehavior;
class QVAudioBHGraphGutterH;
class QVAudioBHGraphGutterV;
class QVAudioBHGraphValueBar;
class QVAudioBHGraphView;
class QVDocument;
class QVScene;
class WGButton;
class WGProgressIndicator;
class WGTextField;

namespace ui {
class View;
} // namespace ui

class BH_EXPORT QVAudioBHGraphController : public QVViewController {
public:
    static constexpr const char* kNib = "QVAudioBHGraphController";

    /// The row of `folder`, the graph folder of an Audio behaviour (any
    /// other owner leaves the row without a behaviour: it draws and plays
    /// nothing).
    QVAudioBHGraphController(QVChannelBase* folder, YNBuildContext* context);
    /// Frees the behaviour's preview mixer and detaches the views.
    ~QVAudioBHGraphController() override;

    bool isKindOfClass(const std::string& name) const override;
    QVAudioBehavior* audioBehavior() const { return _pBehavior; }

    /// Redraws the four views.
    void update() override;
    void enable() override {}
    void disable() override {}
    void notify(std::uint32_t flags) override;

    void startProgress();
    void stopProgress();
    void updateProgress();
    void playAudio();
    void stopAudio();
    void play();
    void stop();
    void togglePlay();

    bool isSpinning() const { return _isSpinning; }
    bool isPlaying() const { return _isPlaying; }
    /// The progress text for a percentage, in the user's locale.
    static std::string progressText(double percent);

    // Outlets (the nib sets them).
    std::shared_ptr<ui::View> _pNibView;
    std::shared_ptr<QVAudioBHGraphView> _graphView;
    std::shared_ptr<QVAudioBHGraphGutterH> _gutterH;
    std::shared_ptr<QVAudioBHGraphGutterV> _gutterV;
    std::shared_ptr<QVAudioBHGraphValueBar> _valueBar;
    std::shared_ptr<WGProgressIndicator> _progress;
    std::shared_ptr<WGTextField> _progressTF;
    std::shared_ptr<WGButton> _playButton;

private:
    QVDocument* document() const;
    /// The button's picture follows its state: play when off, pause when on.
    void setPlayButtonState(int state);

    QVAudioBehavior* _pBehavior = nullptr;
    QVScene* _pScene = nullptr;
    std::uint32_t _behaviorID = 0;
    bool _isSpinning = false;
    bool _isPlaying = false;
};
