/*
 * Collects the clips noted on a thread while a finalizer is in scope and calls finishBuild on each
 * when it ends; scopes nest through a thread-local pointer.
 */
#include <footloom/FLClipFinalizer.h>

#include <footloom/FLClip.h>

#include <algorithm>

namespace {

thread_local FLClipFinalizer* tCurrent = nullptr;

} // namespace

FLClipFinalizer::FLClipFinalizer(const void* owner) : _owner(owner), _previous(tCurrent)
{
    tCurrent = this;
}

FLClipFinalizer::~FLClipFinalizer()
{
    // Restored first, so a clip noted during finishBuild joins the outer scope instead of growing
    // the list being walked.
    tCurrent = _previous;
    for (const std::shared_ptr<FLClip>& clip : _clips) {
        try {
            clip->finishBuild();
        } catch (...) {
            // The build is over either way; the next clip still finishes.
        }
    }
}

void FLClipFinalizer::noteClip(const std::shared_ptr<FLClip>& clip)
{
    FLClipFinalizer* finalizer = tCurrent;
    if (!finalizer || !clip)
        return;
    if (std::find(finalizer->_clips.begin(), finalizer->_clips.end(), clip) == finalizer->_clips.end())
        finalizer->_clips.push_back(clip);
}

FLClipFinalizer* FLClipFinalizer::current()
{
    return tCurrent;
}
