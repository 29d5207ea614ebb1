#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVChannelBehavior.h>

#include <cstdint>

class QVSceneNode;

/// The common base of the behaviours that animate a text layer without
/// keyframes (type-on, crawl and scroll, tracking, the sequence
/// behaviours). Each puts curve nodes on channels of the text layer it is
/// added to; the base allows the behaviour on text layers only and builds
/// the small text layer the behaviour library shows as a preview.
///
/// Attach pattern shared by the subclasses: in didAddToNode, for a text
/// layer, remember it, call QVChannelBehavior::didAddToNode, create the
/// curve node bound to the driven channel, append it to that channel's
/// processing chain, record it with didAddCurveNode and make the channel the
/// affected channel. Removal is the framework's.
class TX_EXPORT TXTextBehavior : public QVChannelBehavior {
public:
    TXTextBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    TXTextBehavior(const TXTextBehavior& source, std::uint32_t copyFlags);
    ~TXTextBehavior() override;
    TXTextBehavior& operator=(const QVBehavior& other) override;

    /// True exactly for a text layer (TXTextLayout or a class derived from
    /// it, text generators included); false for null.
    bool canAddToSceneNode(QVSceneNode* node) override;
    /// A new text layer (the caller owns it) with the localised preview text
    /// at size 16, under a fresh channel ID; null when it cannot be made.
    QVSceneNode* getPreviewSceneNode() override;
};
