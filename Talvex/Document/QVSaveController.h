#pragma once

#include <Talvex/TalvexExport.h>

#include <cstdint>
#include <functional>
#include <string>

class QVObjCDocument;
class QVSaveManager;

namespace rt {
struct SavePanel;
}

/// The collect-media accessory of the save panel, as a model: a pop-up with
/// the collect methods (item 0 no collecting, item 1 collect into a folder),
/// an include-unused check box and two description lines that say how much
/// would be copied and how much room the volume has. The interface layer
/// draws it from this state and sends the user's choices back through
/// selectCollectMethod and selectUnused; the save panel reports folder
/// changes through panelDidChangeToDirectory.
///
/// One shared instance is reused by every save panel; prepForSave resets it.
/// Main thread only.
class QV_EXPORT QVSaveController {
public:
    /// The shared instance, made on first use.
    static QVSaveController& sharedInstance();

    /// Loads the description formats and shows the two "off" lines.
    QVSaveController();
    QVSaveController(const QVSaveController&) = delete;
    QVSaveController& operator=(const QVSaveController&) = delete;

    /// Readies the accessory for a save panel of document: measures the free
    /// space of the current folder's volume, builds the footage list with
    /// the current folder as destination, selects the document's last collect
    /// method when its save panel ran before (else item 0, with the check box
    /// disabled) and refreshes. panel is kept until the next call or
    /// panelDidEnd (not owned).
    void prepForSave(QVObjCDocument* document, rt::SavePanel* panel);
    /// The panel closed: forget it.
    void panelDidEnd();
    /// document is going away: forget it (and its panel) when it is ours.
    void forgetDocument(const QVObjCDocument* document);

    /// The pop-up's action: the save manager takes the item as its method;
    /// item 1 enables and checks the check box and turns include-unused on,
    /// item 0 disables the check box (its state stays). Then refreshes.
    void selectCollectMethod(std::uint32_t item);
    /// The check box's action: include-unused follows checked; refreshes.
    void selectUnused(bool checked);
    /// The panel moved to folder: when its volume's free space differs from
    /// the one shown, keeps it and refreshes.
    void panelDidChangeToDirectory(const std::string& folder);
    /// Recomputes the two lines from the media size, the file count and the
    /// free space. Media larger than the free space switch collecting off
    /// and say so. The panel's required file type becomes the document
    /// type's extension.
    void refreshPanel();

    // --- State of the view ------------------------------------------------------------

    std::uint32_t selectedCollectItem() const { return _collectItem; }
    bool includeUnusedEnabled() const { return _includeUnusedEnabled; }
    bool includeUnusedChecked() const { return _includeUnusedChecked; }
    const std::string& descriptionText1() const { return _descriptionText1; }
    const std::string& descriptionText2() const { return _descriptionText2; }
    /// Free bytes of the volume of the panel's folder, as last measured.
    std::uint64_t freeSize() const { return _freeSize; }
    /// The extension the panel's file must have ("" before the first refresh).
    const std::string& requiredFileType() const { return _requiredFileType; }
    QVObjCDocument* document() const { return _objCDoc; }
    rt::SavePanel* savePanel() const { return _savePanel; }
    QVSaveManager* saveManager() const { return _saveManager; }
    /// Told after every change of the state above (the interface redraws).
    void setChangeHandler(std::function<void()> handler) { _changed = std::move(handler); }

    /// Free bytes of the volume that holds path (0 when it cannot be measured).
    static std::uint64_t freeSpaceForPath(const std::string& path);

private:
    void notifyChanged();

    std::uint32_t _collectItem = 0;
    bool _includeUnusedEnabled = false;
    bool _includeUnusedChecked = false;
    std::string _descriptionText1;
    std::string _descriptionText2;
    QVObjCDocument* _objCDoc = nullptr;
    rt::SavePanel* _savePanel = nullptr;
    QVSaveManager* _saveManager = nullptr;
    std::string _collectMediaOff1;
    std::string _collectMediaOff2;
    std::string _collectMediaFolder1;
    std::string _collectMediaFolder2;
    std::string _collectMediaNoSpace1;
    std::string _collectMediaNoSpace2;
    std::uint64_t _freeSize = 0;
    std::string _requiredFileType;
    std::function<void()> _changed;
};
