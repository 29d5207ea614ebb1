#pragma once

#include <Talvex/TalvexExport.h>
#include <Talvex/Undo/QVUndoAction.h>

#include <kernwell/KWColorGamut.h>

class QVDocument;
class QVScene;

/// Keeps a scene's working colour gamut as it was before a change; undo and
/// redo alike exchange it with the current document's scene's and post
/// 0x1010.
class QV_EXPORT QVSceneGamutUndo : public QVUndoAction {
public:
    explicit QVSceneGamutUndo(const QVScene& scene, const KWString& name = KWString());
    ~QVSceneGamutUndo() override;

    void Swap() override;
    KWWorkingGamutValue getGamut() const { return _gamut; }

private:
    KWWorkingGamutValue _gamut;
};

/// Keeps whether a document overrides the host's colour space; undo and redo
/// alike exchange the kept switch with the current document's (whichever
/// document the record was made with) and post 0x1010.
class QV_EXPORT QVOverrideRLTColorSpaceUndo : public QVUndoAction {
public:
    explicit QVOverrideRLTColorSpaceUndo(const QVDocument& document, const KWString& name = KWString());
    ~QVOverrideRLTColorSpaceUndo() override;

    void Swap() override;
    bool getOverride() const { return _override; }

private:
    bool _override;
};
