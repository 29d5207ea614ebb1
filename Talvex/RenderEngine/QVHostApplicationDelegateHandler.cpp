/*
 * Turns the host's optional answers into plain values. Each question takes the same path: test the
 * stored pointer, make the virtual call on the delegate, then replace an empty optional with the
 * default. Nothing is cached, so the delegate is asked again on each call and a host that changes
 * its mind is heard at the next question.
 */
#include <Talvex/RenderEngine/QVHostApplicationDelegateHandler.h>

#include <Talvex/RenderEngine/QVHostApplicationDelegate.h>

// The delegate is not deleted here, as it belongs to the host.
QVHostApplicationDelegateHandler::~QVHostApplicationDelegateHandler() = default;

bool QVHostApplicationDelegateHandler::wantsExtraLineSpacingForDiacritics() const
{
    // The null test has to come first because the call dispatches through the delegate's vtable.
    // The pointer is cast back from void*, which adjusts no address, so the handler must have been
    // given a pointer already converted to QVHostApplicationDelegate*, not one to a subclass whose
    // base sits at another offset.
    return delegate() ? delegate()->wantsExtraLineSpacingForDiacritics().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsDynamicLineSpacingForDiacritics() const
{
    // Asked independently of wantsExtraLineSpacingForDiacritics: a host may answer true to both,
    // and nothing here picks one over the other.
    return delegate() ? delegate()->wantsDynamicLineSpacingForDiacritics().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToScaleEmojiToCapHeight() const
{
    return delegate() ? delegate()->wantsToScaleEmojiToCapHeight().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToSkipSuggestedLineBreaksInParagraphLayout() const
{
    return delegate() ? delegate()->wantsToSkipSuggestedLineBreaksInParagraphLayout().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToUseBinarySearchForScalingToBothMargins() const
{
    return delegate() ? delegate()->wantsToUseBinarySearchForScalingToBothMargins().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToLimitLinesOfText() const
{
    // This answer does not look at the count, so true can come together with 0 from
    // getNumberOfLinesToLimitTextTo.
    return delegate() ? delegate()->wantsToLimitLinesOfText().value_or(false) : false;
}

int QVHostApplicationDelegateHandler::getNumberOfLinesToLimitTextTo() const
{
    // The host's number passes through unchecked: 3 gives 3 and a negative number stays negative.
    // A result of 0 may mean no delegate, no answer or an explicit 0.
    return delegate() ? delegate()->getNumberOfLinesToLimitTextTo().value_or(0) : 0;
}

bool QVHostApplicationDelegateHandler::wantsToImproveQualityOfDraftQualityText() const
{
    return delegate() ? delegate()->wantsToImproveQualityOfDraftQualityText().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToDownscaleGlyphsToOutputSize() const
{
    return delegate() ? delegate()->wantsToDownscaleGlyphsToOutputSize().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToSetTranscriptionsUsingArray() const
{
    return delegate() ? delegate()->wantsToSetTranscriptionsUsingArray().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToIgnoreTextBoundsOfTransparentObjects() const
{
    return delegate() ? delegate()->wantsToIgnoreTextBoundsOfTransparentObjects().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions() const
{
    return delegate() ? delegate()->wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToUseCachedTextureForText() const
{
    return delegate() ? delegate()->wantsToUseCachedTextureForText().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToIncludeSubstituteFontNameInAttributedString() const
{
    return delegate() ? delegate()->wantsToIncludeSubstituteFontNameInAttributedString().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToIncludeTrackingValueInAttributedString() const
{
    return delegate() ? delegate()->wantsToIncludeTrackingValueInAttributedString().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToComputeTypographicHeightWithoutLastLineLeading() const
{
    return delegate() ? delegate()->wantsToComputeTypographicHeightWithoutLastLineLeading().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToAdjustTextBoundsHeightUsingCapHeight() const
{
    return delegate() ? delegate()->wantsToAdjustTextBoundsHeightUsingCapHeight().value_or(false) : false;
}

bool QVHostApplicationDelegateHandler::wantsToIncludeTrailingWhitespaceInParagraphLineWidth() const
{
    return delegate() ? delegate()->wantsToIncludeTrailingWhitespaceInParagraphLineWidth().value_or(false) : false;
}
