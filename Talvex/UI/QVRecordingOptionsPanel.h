#pragma once

#include <Talvex/TalvexExport.h>

#include <memory>

class QVScene;
class WGButton;
class WGMatrix;

namespace ui {
class View;
class Window;
} // namespace ui

/// The keyframe recording options, run as a modal panel: whether keyframes
/// are recorded during playback and how recorded keyframes are thinned (0
/// off, 1 reduced, 2 peaks). Both are preferences, mirrored at once into
/// the recording bits of the current document's scene (bit 0x1 recording
/// while playing; 0x2 reduced, 0x4 peaks). OK stores the choices; Cancel
/// and the close button store nothing.
class QV_EXPORT QVRecordingOptionsPanel {
public:
    QVRecordingOptionsPanel();
    ~QVRecordingOptionsPanel();
    QVRecordingOptionsPanel(const QVRecordingOptionsPanel&) = delete;
    QVRecordingOptionsPanel& operator=(const QVRecordingOptionsPanel&) = delete;

    /// Loads the panel (once) and runs it modally; answers whether it ended
    /// with OK. Without the interface file or a main loop nothing is shown.
    bool openDialog();
    /// The content the nib made, loaded on the first request (null when the
    /// interface file is missing).
    ui::View* contentView();
    ui::Window* window();

    void awakeFromNib();
    /// The controls from the preferences.
    void load();
    /// The preferences (and the scene's bits) from the controls.
    void save();
    void recordOk();
    void recordCancel();
    void windowWillClose();

    static int getRecordingOptions();
    /// Stores the option and sets the current scene's bits.
    static void setRecordingOptions(int options);
    static bool getRecordKeyFrames();
    /// Stores record-while-playback and sets or clears the scene's bit 0x1.
    static void setRecordKeyFrames(bool record);
    /// The current document's scene, or null.
    static QVScene* scene();

    /// How many panels were opened in this process (tests).
    static int openCount();
    /// The panel being run modally, or null (tests).
    static QVRecordingOptionsPanel* shownPanel();

    // Outlets the nib's builder sets.
    std::shared_ptr<ui::View> _contentView;
    std::shared_ptr<WGMatrix> _recordingOptions;
    std::shared_ptr<WGButton> _record;
    std::shared_ptr<WGButton> _recordOk;
    std::shared_ptr<WGButton> _recordCancel;

private:
    bool loadNib();
    void endModal(int code);

    bool _loaded = false;
    bool _running = false;
    std::unique_ptr<ui::Window> _panel;
};

/// Registers the nib "QVRecordingOptions".
QV_EXPORT void QVRegisterRecordingOptionsNib();
