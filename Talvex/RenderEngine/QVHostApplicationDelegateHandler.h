#pragma once

#include <Talvex/TalvexExport.h>

class QVHostApplicationDelegate;

/// Wraps the host application's delegate, which the host may give the engine
/// to adjust text layout. The delegate is kept, never retained or released:
/// the host keeps it alive for the life of the engine. On this platform the
/// delegate pointer is a `QVHostApplicationDelegate*`.
///
/// Every question answers the delegate's answer; without a delegate, or when
/// the delegate has no answer, false (and 0 for the line count), so that the
/// engine lays text out as the desktop application does.
class QV_EXPORT QVHostApplicationDelegateHandler {
public:
    /// delegate may be null (no host, or a host without questions).
    explicit QVHostApplicationDelegateHandler(void* delegate) : _delegate(delegate) {}
    ~QVHostApplicationDelegateHandler();
    QVHostApplicationDelegateHandler(const QVHostApplicationDelegateHandler&) = delete;
    QVHostApplicationDelegateHandler& operator=(const QVHostApplicationDelegateHandler&) = delete;

    void* getDelegate() const { return _delegate; }

    bool wantsExtraLineSpacingForDiacritics() const;
    bool wantsDynamicLineSpacingForDiacritics() const;
    bool wantsToScaleEmojiToCapHeight() const;
    bool wantsToSkipSuggestedLineBreaksInParagraphLayout() const;
    bool wantsToUseBinarySearchForScalingToBothMargins() const;
    bool wantsToLimitLinesOfText() const;
    int getNumberOfLinesToLimitTextTo() const;
    bool wantsToImproveQualityOfDraftQualityText() const;
    bool wantsToDownscaleGlyphsToOutputSize() const;
    bool wantsToSetTranscriptionsUsingArray() const;
    bool wantsToIgnoreTextBoundsOfTransparentObjects() const;
    bool wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions() const;
    bool wantsToUseCachedTextureForText() const;
    bool wantsToIncludeSubstituteFontNameInAttributedString() const;
    bool wantsToIncludeTrackingValueInAttributedString() const;
    bool wantsToComputeTypographicHeightWithoutLastLineLeading() const;
    bool wantsToAdjustTextBoundsHeightUsingCapHeight() const;
    bool wantsToIncludeTrailingWhitespaceInParagraphLineWidth() const;

private:
    const QVHostApplicationDelegate* delegate() const { return static_cast<const QVHostApplicationDelegate*>(_delegate); }

    void* _delegate;
};
