/*
 * Supplies the default answer to each question a host may be asked: an empty optional.
 * QVHostApplicationDelegateHandler calls these functions virtually through a base pointer and
 * turns an empty answer into a plain false or 0. A host's subclass can therefore override a single
 * question and leave the others as they are here.
 */
#include <Talvex/RenderEngine/QVHostApplicationDelegate.h>

QVHostApplicationDelegate::~QVHostApplicationDelegate() = default;

// An empty answer and an override that returns false look the same to the handler's callers; only
// code that asks the delegate directly can tell them apart.
std::optional<bool> QVHostApplicationDelegate::wantsExtraLineSpacingForDiacritics() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsDynamicLineSpacingForDiacritics() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToScaleEmojiToCapHeight() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToSkipSuggestedLineBreaksInParagraphLayout() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToUseBinarySearchForScalingToBothMargins() const { return std::nullopt; }
// Answered separately from the line count: a host that overrides only this question with true has
// the handler report a limit of 0 lines.
std::optional<bool> QVHostApplicationDelegate::wantsToLimitLinesOfText() const { return std::nullopt; }
std::optional<int> QVHostApplicationDelegate::getNumberOfLinesToLimitTextTo() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToImproveQualityOfDraftQualityText() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToDownscaleGlyphsToOutputSize() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToSetTranscriptionsUsingArray() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToIgnoreTextBoundsOfTransparentObjects() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToIgnoreTextBoundsOfNewlinesOfTranscriptions() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToUseCachedTextureForText() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToIncludeSubstituteFontNameInAttributedString() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToIncludeTrackingValueInAttributedString() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToComputeTypographicHeightWithoutLastLineLeading() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToAdjustTextBoundsHeightUsingCapHeight() const { return std::nullopt; }
std::optional<bool> QVHostApplicationDelegate::wantsToIncludeTrailingWhitespaceInParagraphLineWidth() const { return std::nullopt; }
