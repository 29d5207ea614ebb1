#include <Talvex/CompositorObject/QVSceneTreeLock.h>

#include <mutex>
#include <shared_mutex>

namespace {

std::shared_mutex& sceneTrees()
{
    static std::shared_mutex trees;
    return trees;
}

/// Taken by an edit for as long as it waits and holds the trees: a read
/// that starts meanwhile queues behind it.
std::mutex& sceneTreeTurn()
{
    static std::mutex turn;
    return turn;
}

thread_local int tSceneTreeReads = 0;
thread_local int tSceneTreeEdits = 0;

} // namespace

QVSceneTreeRead::QVSceneTreeRead()
{
    // A thread that reads already, or edits, has the trees as they are.
    if (tSceneTreeReads++ > 0 || tSceneTreeEdits > 0)
        return;
    {
        std::lock_guard<std::mutex> turn(sceneTreeTurn());
    }
    sceneTrees().lock_shared();
    _locked = true;
}

QVSceneTreeRead::~QVSceneTreeRead()
{
    --tSceneTreeReads;
    if (_locked)
        sceneTrees().unlock_shared();
}

QVSceneTreeEdit::QVSceneTreeEdit()
{
    // Nested edits, and an edit on a thread in the middle of its own read
    // (it cannot wait for itself), take nothing more.
    if (tSceneTreeEdits++ > 0 || tSceneTreeReads > 0)
        return;
    sceneTreeTurn().lock();
    sceneTrees().lock();
    _locked = true;
}

QVSceneTreeEdit::~QVSceneTreeEdit()
{
    --tSceneTreeEdits;
    if (_locked) {
        sceneTrees().unlock();
        sceneTreeTurn().unlock();
    }
}
