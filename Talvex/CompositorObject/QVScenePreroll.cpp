// The scene as the single entry of playback's media requests: opening media,
// preroll, rates, read-ahead tokens and their pruning. The scene picks the
// nodes and folds their answers; what a node does with a request is its own.

#include <Talvex/CompositorObject/QVScene.h>

#include <Talvex/CompositorObject/QVAudioLayer.h>
#include <Talvex/CompositorObject/QVCanvasNodeQueries.h>
#include <Talvex/CompositorObject/QVElement.h>
#include <Talvex/CompositorObject/QVFootage.h>
#include <Talvex/CompositorObject/QVImageMask.h>
#include <Talvex/CompositorObject/QVSceneNode.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

#include <footloom/FLFrameRequest.h>
#include <reelbase/RBScheduleToken.h>

#include <algorithm>

namespace {

/// The nodes that take part in preroll, rate, token and prune requests:
/// elements visible in their rig and image masks (enabled or not), in the
/// scene's reverse walk order. With activeOnly, a node that belongs to a
/// scene must be active at time.
std::vector<QVSceneNode*> getNodesToSchedule(QVScene* scene, const CMTime& time, bool activeOnly,
                                             const char* /*reason*/)
{
    // Stays empty for a null scene, which callers see as no node to ask.
    std::vector<QVSceneNode*> nodes;
    if (!scene)
        return nodes;
    for (auto it = scene->rbegin(); it != scene->rend(); ++it) {
        QVSceneNode* node = *it;
        if (!node)
            continue;
        // A node without a scene skips the activity test and stays a candidate even with
        // activeOnly.
        if (activeOnly && node->getScene() && !node->isActiveAtTime(time, true, true, true))
            continue;
        if (dynamic_cast<QVElement*>(node)) {
            // The continue keeps a node from being listed twice. An element hidden in its rig
            // falls through to the mask test and is taken only if it is an image mask as well.
            if (qvCanvasNode::isVisibleInRig(node)) {
                nodes.push_back(node);
                continue;
            }
        }
        if (dynamic_cast<QVImageMask*>(node))
            nodes.push_back(node);
    }
    return nodes;
}

/// The signed maximum of 0 and every answer.
std::int64_t prFold(std::int64_t folded, std::int64_t answer) { return std::max(folded, answer); }

} // namespace

std::int64_t QVScene::openMedia()
{
    std::int64_t answer = 0;
    // Audio layers are opened only outside the editing application, so the answer is fetched once
    // before the walk.
    const bool editingApp = isEditingApp();
    for (auto it = rbegin(); it != rend(); ++it) {
        QVSceneNode* node = *it;
        if (!node)
            continue;
        // The tests form one chain, so a node is opened at most once, and one that fails its own
        // condition may still match a later branch. Image masks must be enabled here, whereas
        // getNodesToSchedule takes them either way.
        if (dynamic_cast<QVElement*>(node) && qvCanvasNode::isVisibleInRig(node))
            answer = node->openMedia();
        else if (dynamic_cast<QVFootage*>(node) && !qvCanvasNode::isInUseByUnreplacedDropZonesOnly(node))
            answer = node->openMedia();
        else if (dynamic_cast<QVImageMask*>(node) && node->isEnabled(true, true))
            answer = node->openMedia();
        else if (!editingApp && dynamic_cast<QVAudioLayer*>(node))
            answer = node->openMedia();
    }
    // The answers are not folded as in the other requests: each one replaces the last, so the
    // caller gets that of the last node opened, or 0 if none was.
    return answer;
}

std::int64_t QVScene::prerollBegin(const QVRenderParams& params, double rate, RBPrerollSync* sync)
{
    FLFrameRequest request;
    // Starting from 0, the fold drops negative answers: -5, 3 and 1 give 3, and -5 alone gives 0.
    std::int64_t answer = 0;
    // With activeOnly false, nodes that are not active at the current time are prerolled too.
    // prerollEnd picks by the same rule.
    for (QVSceneNode* node : getNodesToSchedule(this, params.getTime(), false, "prerollBegin"))
        answer = prFold(answer, node->prerollBegin(params, request, rate, sync));
    return answer;
}

std::int64_t QVScene::prerollEnd(const QVRenderParams& params)
{
    FLFrameRequest request;
    std::int64_t answer = 0;
    for (QVSceneNode* node : getNodesToSchedule(this, params.getTime(), false, "prerollEnd"))
        answer = prFold(answer, node->prerollEnd(params, request));
    return answer;
}

// Reaches the nodes by the rule prerollBegin uses, so a node that is inactive at the current time
// also learns of the new rate.
std::int64_t QVScene::setRate(const QVRenderParams& params, double rate)
{
    FLFrameRequest request;
    std::int64_t answer = 0;
    for (QVSceneNode* node : getNodesToSchedule(this, params.getTime(), false, "setRate"))
        answer = prFold(answer, node->setRate(params, request, rate));
    return answer;
}

std::int64_t QVScene::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                     QVScheduleTokenList* tokens)
{
    FLFrameRequest request;
    // Only nodes active at the requested time are asked for tokens. When there are none, the
    // caller's list is left untouched.
    const std::vector<QVSceneNode*> nodes = getNodesToSchedule(this, params.getTime(), true, "scheduleTokens");
    if (nodes.empty())
        return 0;
    std::int64_t answer = 0;
    for (QVSceneNode* node : nodes) {
        // Without a list to fill, the nodes are still asked, and the plug-in test below is skipped
        // because an abort token would have nowhere to go.
        if (!tokens) {
            answer = prFold(answer, node->scheduleTokens(params, requests, request, nullptr));
            continue;
        }
        QVScheduleTokenList nodeTokens;
        std::int64_t nodeAnswer;
        // Tested again for each node, so a plug-in that stops answering midway affects only the
        // nodes still to come. Tokens already gathered stay in the list.
        if (hasMisbehavingPlugins()) {
            // A plug-in stopped answering: every node gets a token that tells
            // the caller so, instead of being asked.
            nodeTokens.push_back(getAbortToken(params).release());
            // Counts as an answer of 1, so the folded result is at least 1 once an abort token has
            // been handed out.
            nodeAnswer = 1;
        } else {
            nodeAnswer = node->scheduleTokens(params, requests, request, &nodeTokens);
        }
        // Tokens are appended in the order the nodes were picked, after whatever the caller's list
        // already held.
        tokens->insert(tokens->end(), nodeTokens.begin(), nodeTokens.end());
        answer = prFold(answer, nodeAnswer);
    }
    return answer;
}

std::int64_t QVScene::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests)
{
    FLFrameRequest request;
    std::int64_t answer = 0;
    // Picks active nodes as scheduleTokens does, so for the same time and scene state the hint
    // goes to the nodes that were asked for tokens.
    for (QVSceneNode* node : getNodesToSchedule(this, params.getTime(), true, "hintTokensWillImage"))
        answer = prFold(answer, node->hintTokensWillImage(params, requests, request));
    return answer;
}

std::int64_t QVScene::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests)
{
    FLFrameRequest request;
    std::int64_t answer = 0;
    for (QVSceneNode* node : getNodesToSchedule(this, params.getTime(), true, "getTokensImage"))
        answer = prFold(answer, node->getTokensImage(params, requests, request));
    return answer;
}

// Each time is pruned on every picked node: three times and two nodes make six calls. Inactive
// nodes are included, so one that has already ended still gets the request.
void QVScene::pruneTokens(const std::vector<CMTime>& times, const char* reason)
{
    for (const CMTime& time : times)
        for (QVSceneNode* node : getNodesToSchedule(this, time, false, reason))
            node->pruneTokensAtTime(time, reason);
}

void QVScene::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    for (QVSceneNode* node : getNodesToSchedule(this, time, false, reason))
        node->pruneTokensAtTime(time, reason);
}

void QVScene::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    for (QVSceneNode* node : getNodesToSchedule(this, time, false, reason))
        node->pruneTokensExceptAtTime(time, reason);
}

void QVScene::pruneAllTokens(const char* reason)
{
    // The zero time is only a filler: with activeOnly false, getNodesToSchedule does not look at
    // it.
    for (QVSceneNode* node : getNodesToSchedule(this, kCMTimeZero, false, reason))
        node->pruneAllTokens(reason);
}
