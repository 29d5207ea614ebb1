#pragma once

#include <Talvex/TalvexExport.h>

/// Scenes are edited on the main thread while render threads build frames
/// from them. A build walks the trees of scene nodes (the roots, group
/// members, masks, filters and behaviours); an edit that changes one of those
/// lists holds the trees still for the list operation alone, and the builds
/// wait for it. One lock serves every scene of the process.
///
/// A read is re-entrant on its thread (a build inside a build takes nothing
/// more), and an edit that is waited for goes before reads that come after
/// it, so steady builds during playback never keep an edit out. Nothing that
/// can start a build, post or notify may run under an edit.
class QV_EXPORT QVSceneTreeRead {
public:
    QVSceneTreeRead();
    ~QVSceneTreeRead();
    QVSceneTreeRead(const QVSceneTreeRead&) = delete;
    QVSceneTreeRead& operator=(const QVSceneTreeRead&) = delete;

private:
    bool _locked = false;
};

class QV_EXPORT QVSceneTreeEdit {
public:
    QVSceneTreeEdit();
    ~QVSceneTreeEdit();
    QVSceneTreeEdit(const QVSceneTreeEdit&) = delete;
    QVSceneTreeEdit& operator=(const QVSceneTreeEdit&) = delete;

private:
    bool _locked = false;
};
