// A text layer's media: preroll, rate and frame tokens passed on to its
// styles (whose texture fills name footage), and the fonts it misses.

#include <Letterloom/TXTextLayout.h>

#include <Letterloom/TXTextStyle.h>

#include <Talvex/Application/QVLocalizedString.h>
#include <Talvex/RenderEngine/QVRenderParams.h>

namespace {

// The first non-zero answer of a chain of calls.
struct FirstAnswer {
    std::int64_t value = 0;
    // The right-hand call has already run when this is reached, so a non-zero answer stops none of
    // the later calls: answers of 0, 5 and 7 leave 5, yet all three calls were made.
    void operator+=(std::int64_t v)
    {
        if (value == 0)
            value = v;
    }
};

} // namespace

// The layer's own element is asked first and then each style in list order, so when both give a
// non-zero answer the layer's is returned. Null entries in the style list are passed over.
std::int64_t TXTextLayout::prerollBegin(const QVRenderParams& params, FLFrameRequest& request, double rate,
                                        RBPrerollSync* sync)
{
    FirstAnswer answer;
    answer += QVLockingElement::prerollBegin(params, request, rate, sync);
    for (const auto& style : _styleList)
        if (style)
            answer += style->prerollBegin(params, request, rate, sync);
    return answer.value;
}

std::int64_t TXTextLayout::prerollEnd(const QVRenderParams& params, FLFrameRequest& request)
{
    FirstAnswer answer;
    answer += QVLockingElement::prerollEnd(params, request);
    for (const auto& style : _styleList)
        if (style)
            answer += style->prerollEnd(params, request);
    return answer.value;
}

std::int64_t TXTextLayout::setRate(const QVRenderParams& params, FLFrameRequest& request, double rate)
{
    FirstAnswer answer;
    answer += QVLockingElement::setRate(params, request, rate);
    for (const auto& style : _styleList)
        if (style)
            answer += style->setRate(params, request, rate);
    return answer.value;
}

// Works on a copy, so the caller's list keeps its tokens as they were. Only the second member of
// each pair is handed to remapTokens; the first goes through unchanged.
QVTokenRequestList TXTextLayout::remapTokenList(const QVTokenRequestList& requests)
{
    QVTokenRequestList remapped = requests;
    for (QVTokenRequest& request : remapped)
        remapTokens(request.second);
    return remapped;
}

std::int64_t TXTextLayout::scheduleTokens(const QVRenderParams& params, const QVTokenRequestList& requests,
                                          FLFrameRequest& request, QVScheduleTokenList* tokens)
{
    // Remapped once and then shared by the base element and every style, so that all of them work
    // on the same tokens. Passing requests to one of them instead would set it apart from the
    // rest.
    const QVTokenRequestList remapped = remapTokenList(requests);
    FirstAnswer answer;
    answer += QVLockingElement::scheduleTokens(params, remapped, request, tokens);
    for (const auto& style : _styleList)
        if (style)
            answer += style->scheduleTokens(params, remapped, request, tokens);
    return answer.value;
}

std::int64_t TXTextLayout::hintTokensWillImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                               FLFrameRequest& request)
{
    const QVTokenRequestList remapped = remapTokenList(requests);
    FirstAnswer answer;
    answer += QVLockingElement::hintTokensWillImage(params, remapped, request);
    for (const auto& style : _styleList)
        if (style)
            answer += style->hintTokensWillImage(params, remapped, request);
    return answer.value;
}

std::int64_t TXTextLayout::getTokensImage(const QVRenderParams& params, const QVTokenRequestList& requests,
                                          FLFrameRequest& request)
{
    const QVTokenRequestList remapped = remapTokenList(requests);
    FirstAnswer answer;
    answer += QVLockingElement::getTokensImage(params, remapped, request);
    for (const auto& style : _styleList)
        if (style)
            answer += style->getTokensImage(params, remapped, request);
    return answer.value;
}

void TXTextLayout::pruneTokensAtTime(const CMTime& time, const char* reason)
{
    QVLockingElement::pruneTokensAtTime(time, reason);
    for (const auto& style : _styleList)
        if (style)
            style->pruneTokensAtTime(time, reason);
}

void TXTextLayout::pruneTokensExceptAtTime(const CMTime& time, const char* reason)
{
    QVLockingElement::pruneTokensExceptAtTime(time, reason);
    for (const auto& style : _styleList)
        if (style)
            style->pruneTokensExceptAtTime(time, reason);
}

void TXTextLayout::pruneAllTokens(const char* reason)
{
    QVLockingElement::pruneAllTokens(reason);
    for (const auto& style : _styleList)
        if (style)
            style->pruneAllTokens(reason);
}

// Counts styles, not distinct fonts: two styles that miss the same font add two. This matches
// getMissingFontName, which gives each such style an index of its own.
int TXTextLayout::getNumberOfMissingFonts() const
{
    int count = 0;
    for (const auto& style : _styleList)
        count += style && style->isMissingFont() ? 1 : 0;
    return count;
}

// counter goes in and out, and is not reset here, so one count can run on over several layers.
// With n 3 and counter 0, a layer with two missing fonts returns false and leaves counter at 2; in
// the next layer the second such style is the answer. name is written only when true is returned.
bool TXTextLayout::getMissingFontName(int n, int& counter, KWString& name) const
{
    for (const auto& style : _styleList) {
        if (!style || !style->isMissingFont())
            continue;
        if (counter == n) {
            name = style->getMissingFontName();
            return true;
        }
        ++counter;
    }
    return false;
}

// Walks the styles by the same test and count as getMissingFontName, so one n picks the same style
// in both; a change to the test in one must be made in the other. The text is the same for every
// style found.
bool TXTextLayout::getMissingFontKind(int n, int& counter, KWString& kind) const
{
    for (const auto& style : _styleList) {
        if (!style || !style->isMissingFont())
            continue;
        if (counter == n) {
            kind = QVLocalizedString("Missing Kind Font");
            return true;
        }
        ++counter;
    }
    return false;
}
