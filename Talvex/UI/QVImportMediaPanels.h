#pragma once

#include <Talvex/Document/QVDocumentImportHooks.h>
#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVMissingFootagePanels.h>

#include <ui/Backend.h>
#include <ui/Geometry.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class FLClip;
class WGButton;
class WGPopUpButton;
class WGTextField;

namespace ui {
class View;
class Window;
} // namespace ui

/// The import panel's delegate: besides the media filter and the
/// sequences switch, whether to import all audio tracks of a file and
/// whether to import a movie as 360° video, both guessed from the selected
/// files. The accessory follows the import flags: footage only (bit 1),
/// audio only (bit 4, without bit 1) or everything; bit 4096 guesses 360°
/// video from the picture's 2:1 proportions.
class QV_EXPORT QVImportMediaDelegate : public QVMediaOpenPanelDelegate {
public:
    static constexpr std::uint32_t kFootageOnlyFlag = 1;
    static constexpr std::uint32_t kAudioOnlyFlag = 4;
    static constexpr std::uint32_t kGuess360Flag = 4096;

    /// A new delegate serving `panel`; the one made before goes.
    static QVImportMediaDelegate* instanceWithOpenPanel(QVMediaOpenPanel* panel, std::uint32_t flags);
    QVImportMediaDelegate(QVMediaOpenPanel* panel, std::uint32_t flags);
    ~QVImportMediaDelegate() override;

    std::shared_ptr<ui::View> view() const { return _accessoryView; }
    /// The accessory chosen by the flags: "all", "footage only" or "audio only".
    const std::string& accessoryKind() const { return _kind; }
    /// True without an enabled audio-tracks pop-up, or when it is not on its
    /// first item.
    bool importAllTracks() const;
    /// The 360 checkbox exists, is enabled and is on.
    bool shouldImportAs360() const;
    /// The sequences switch, then the audio and 360° guesses.
    void panelSelectionDidChange(QVMediaOpenPanel& panel) override;
    /// The guesses for files already opened (null: did not open), as the
    /// selection's change applies them.
    void applyGuesses(const std::vector<std::shared_ptr<FLClip>>& clips);

    WGButton* checkbox360() const { return _checkbox360.get(); }
    WGTextField* audioTracksTitle() const { return _audioTitle.get(); }
    WGPopUpButton* audioTracksPopUp() const { return _audioTracks.get(); }

protected:
    /// Plain set-up for the import-as-document delegate (no accessory).
    struct Plain {};
    QVImportMediaDelegate(Plain, QVMediaOpenPanel* panel);
    void makeImportControls(bool withAudio, bool with360);

    std::shared_ptr<WGButton> _checkbox360;
    std::shared_ptr<WGTextField> _audioTitle;
    std::shared_ptr<WGPopUpButton> _audioTracks;
    bool _guess360 = false;
    std::string _kind;
};

/// The delegate of opening media as a new document: the frame rate, pixel
/// aspect ratio and field order of that document, offered when a still or
/// an image sequence is selected.
class QV_EXPORT QVImportMediaAsDocumentDelegate : public QVImportMediaDelegate {
public:
    static QVImportMediaAsDocumentDelegate* instanceWithOpenPanel(QVMediaOpenPanel* panel, std::uint32_t flags);
    QVImportMediaAsDocumentDelegate(QVMediaOpenPanel* panel, std::uint32_t flags);
    ~QVImportMediaAsDocumentDelegate() override;

    /// The frame-rate pop-up's rate; ntsc is written only for the NTSC rates.
    void getFrameRate(double& rate, bool& ntsc) const;
    /// The aspect-ratio pop-up's pixel aspect ratio.
    double getPARFromPopup() const;
    /// The new document's settings: "NewDocumentFrameRate",
    /// "NewDocumentPAR", "NewDocumentINTSC" (0 or 1) and
    /// "NewDocumentFieldOrder" (the field-order pop-up's index).
    std::map<std::string, double> sequenceSettings() const;
    void panelSelectionDidChange(QVMediaOpenPanel& panel) override;
    /// The document controls follow whether a still is among the files.
    void enableDocumentControls(bool stills);

    WGPopUpButton* frameRatePopUp() const { return _frameRate.get(); }
    WGPopUpButton* aspectRatioPopUp() const { return _aspectRatio.get(); }
    WGPopUpButton* fieldOrderPopUp() const { return _fieldOrder.get(); }

private:
    std::shared_ptr<WGTextField> _frameRateTitle, _aspectTitle, _fieldOrderTitle;
    std::shared_ptr<WGPopUpButton> _frameRate, _aspectRatio, _fieldOrder;
};

/// Asks which layer of a layered still is wanted: the merged picture (tag
/// 0), all layers (-1) or one layer (its index; a group: the layer that
/// opens it).
class QV_EXPORT QVPickLayerPanel {
public:
    /// Makes a panel, asks, and frees it: true with the chosen tag after OK.
    static bool pickLayer(const FLClip& clip, std::int32_t defaultLayer, std::int32_t& retLayer);

    QVPickLayerPanel();
    ~QVPickLayerPanel();
    QVPickLayerPanel(const QVPickLayerPanel&) = delete;
    QVPickLayerPanel& operator=(const QVPickLayerPanel&) = delete;

    bool pickLayerForClip(const FLClip& clip, std::int32_t defaultLayer, std::int32_t& retLayer);
    /// Where a panel of `size` opens: centred on the pointer, kept within the
    /// visible part of the screen under the pointer (the first screen when
    /// none is); screen coordinates, y down. Without screens, centred on the
    /// pointer as it is.
    static ui::Rect frameAtPointer(ui::Point pointer, ui::Size size, const std::vector<ui::Screen>& screens);
    /// OK and Cancel.
    void loadLayerDoOK();
    void loadLayerDoCancel();

    ui::Window* panel() const { return _panel.get(); }
    WGPopUpButton* layerPopUp() const { return _layers.get(); }
    bool isRunning() const { return _running; }
    /// Told, inside the panel's modal run as it starts, of the panel.
    static void setRunHook(std::function<void(QVPickLayerPanel&)> hook);

private:
    bool load();
    std::unique_ptr<ui::Window> _panel;
    std::shared_ptr<WGPopUpButton> _layers;
    std::shared_ptr<WGButton> _ok, _cancel;
    bool _running = false;
};

/// Gives the document's import its window: the Import command's media open
/// panel with the import delegate's accessory (all tracks, 360° video, the
/// sequences switch), opening media as a new document with the
/// import-as-document delegate's settings, the pick-layer panel for a
/// layered still imported or dropped, and the import-file alert listing the
/// files an import could not bring in. Uninstalled with `install(false)`;
/// without it (the command line) the document keeps the plain interaction.
/// The window dialogs' run hook hears of the panel's runs as "import" and
/// "import as document", and of the alert's as "import alert". Main thread.
class QV_EXPORT QVImportMediaWindowPanels {
public:
    static void install(bool on = true);
    static bool isInstalled();
    /// The open panel of the imports (made on first use, kept).
    static QVMediaOpenPanel* openPanel();
    /// The import-file alert of the document's imports (made on first use).
    static QVImportFileAlert* importAlert();
    /// Runs the open panel for the document's import: the delegate made
    /// from the request's flags answers the switches after Open.
    static QVImportOpenPanelResult runImportPanel(const QVImportOpenPanel& request);
    /// Runs it for opening one file as a new document: the switches and,
    /// when a still or an image sequence was chosen, the new document's
    /// settings.
    static QVImportOpenPanelResult runImportAsDocumentPanel(const QVImportOpenPanel& request);
};
