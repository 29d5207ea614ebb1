#pragma once

#include <Talvex/TalvexExport.h>

#include <optional>

/// What a host application may tell the engine about laying out text. Each
/// question answers an empty optional when the host has no opinion (the
/// engine then behaves as the desktop application); a host overrides the
/// questions it answers. A host hands a pointer to its delegate to the
/// engine's initialisation and keeps it alive while the engine runs.
class QV_EXPORT QVHostApplicationDelegate {
public:
    virtual ~QVHostApplicationDelegate();

    virtual std::optional<bool> wantsExtraLineSpacingForDiacritics() const;
    virtual std::optional<bool> wantsDynamicLineSpacingForDiacritics() const;
    virtual std::optional<bool> wantsToScaleEmojiToCapHeight() const;
    virtual std::optional<bool> wantsToSkipSuggestedLineBreaksInParagraphLayout() const;
    virtual std::optional<bool> wantsToUseBinarySearchForScalingToBothMargins() const;
    virtual std::optional<bool> wantsToLimitLinesOfText() const;
    virtual std::optional<int> getNumberOfLinesToLimitTextTo() const;
    virtual std::optional<bool> wantsToImproveQualityOfDraftQualityText() const;
    virtual std::optional<bool> wantsToDownscaleGlyphsToOutputSize() const;
    virtual std::optional<bool> wantsToSetTranscriptionsUsingArray() const;
    virtual std::optional<bool> wantsToIgnoreTextBoundsOfTransparentObjects() const;
    virtual std::optional<bool> wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions() const;
    virtual std::optional<bool> wantsToUseCachedTextureForText() const;
    virtual std::optional<bool> wantsToIncludeSubstituteFontNameInAttributedString() const;
    virtual std::optional<bool> wantsToIncludeTrackingValueInAttributedString() const;
    virtual std::optional<bool> wantsToComputeTypographicHeightWithoutLastLineLeading() const;
    virtual std::optional<bool> wantsToAdjustTextBoundsHeightUsingCapHeight() const;
    virtual std::optional<bool> wantsToIncludeTrailingWhitespaceInParagraphLineWidth() const;
};
