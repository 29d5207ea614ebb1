#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/UI/QVKBSDocumentOwnerController.h>

#include <kernwell/KWColor.h>
#include <kernwell/KWString.h>

#include <cstdint>
#include <string>

class QVDocument;
class QVSceneNode;

/// The face-colour picker of the selected text. A colour drag is one undo
/// step: phase 1 after the tracking began, 2 once a colour changed in it;
/// the first change opens the step and the end closes it.
class QV_EXPORT QVKBSColorPickerController {
public:
    QVKBSColorPickerController(std::string shortIdentifier, QVDocument* document);
    ~QVKBSColorPickerController();
    QVKBSColorPickerController(const QVKBSColorPickerController&) = delete;
    QVKBSColorPickerController& operator=(const QVKBSColorPickerController&) = delete;

    const std::string& shortIdentifier() const { return _shortIdentifier; }
    QVKBSDocumentOwnerController& documentOwnerController() { return _owner; }
    /// The picker's colour (sRGB) and the colour being applied.
    const KWColor& pickerColor() const { return _pickerColor; }
    const KWColor& color() const { return _color; }
    /// 0 idle, 1 tracking without a change yet, 2 changed while tracking.
    int pickerPhase() const { return _phase; }

    void onWillBeginContinuousTracking();
    void onDidEndContinuousTracking();
    void onDidCancelContinuousTracking() { onDidEndContinuousTracking(); }
    /// The picker's colour changed to `color`.
    void onChangedColor(const KWColor& color);
    void onPickerDone();
    void updateWithNotificationFlags(std::uint32_t flags);
    void updateToCurrentDocumentState();
    void updateDocumentIsStarting(bool isStarting, bool isDone);
    KWString localizedUndoString() const;

private:
    void willChangeChannel(QVSceneNode* node);
    void didChangeChannel(QVSceneNode* node);
    std::string _shortIdentifier;
    QVKBSDocumentOwnerController _owner;
    KWColor _color;
    KWColor _pickerColor;
    int _phase = 0;
};
