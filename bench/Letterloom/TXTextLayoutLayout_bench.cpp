// Laying out a text layer of 5,000 characters in 20 paragraphs at width 800
// (DejaVu Sans at 24 points), against shaping and breaking the same text
// with HarfBuzz and ICU directly in this program:
// - TextLayerLayout: every paragraph dirty, then the layer's layout pass:
//   attributed strings from the style runs, shaping, suggested breaks,
//   lines, one glyph object per glyph, caret rows, line stacking;
// - BareShapeAndBreak: per paragraph one hb_shape of the whole paragraph,
//   ICU's line-break iterator, and greedy fitting over the shaped advances.
// Goal: TextLayerLayout within 2x the time of BareShapeAndBreak (characters
// per second of the same run).
//
// Measured on a shared machine under load: 7.5 ms against 0.86 ms, 8.8x
// (12.6x before the attempt, which took out a quadratic character count,
// one vector insertion per glyph, copies of the string per line and font
// name look-ups per glyph run). Not met. Where the time goes: the glyph
// objects themselves (an allocation of about 450 bytes, a composed-
// character copy with its string, two map entries per glyph), channel
// evaluations for tracking per character and for placement per glyph, a
// second bidi pass per line, and caret rows; what 2x would take: glyph
// objects pooled and reused across passes of a paragraph, tracking read
// once per style run when its channels have no keys, and the paragraph's
// bidi result kept for its lines.
//
// The text: random words of 1 to 12 letters from the whole alphabet and
// digits, separated by single spaces, 250 characters per paragraph.

#include "ProjectBenchKit.h"

#include <Letterloom/TXParagraphStyle.h>
#include <Letterloom/TXTextFramework.h>
#include <Letterloom/TXTextLayout.h>
#include <Letterloom/TXTextStyle.h>
#include <Letterloom/TXTextStyleRun.h>

#include <Talvex/RenderEngine/QVRenderState.h>

#include <paramlink/QVChannelDouble.h>
#include <typeset/TSFontCatalog.h>

#include <benchmark/benchmark.h>
#include <hb.h>
#include <unicode/ubrk.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace projectbench;

constexpr int kParagraphs = 20;
constexpr int kParagraphLength = 250;
constexpr double kWidth = 800.0;
constexpr double kSize = 24.0;

const std::vector<std::u16string>& paragraphs()
{
    static const std::vector<std::u16string> texts = [] {
        std::mt19937 random(55);
        const std::u16string alphabet = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::uniform_int_distribution<std::size_t> letter(0, alphabet.size() - 1);
        std::uniform_int_distribution<int> word(1, 12);
        std::vector<std::u16string> out;
        for (int p = 0; p < kParagraphs; ++p) {
            std::u16string text;
            while (text.size() < kParagraphLength - 1) {
                for (int c = word(random); c > 0 && text.size() < kParagraphLength - 1; --c)
                    text += alphabet[letter(random)];
                if (text.size() < kParagraphLength - 1)
                    text += u' ';
            }
            if (p + 1 < kParagraphs)
                text += u'\n';
            out.push_back(text);
        }
        return out;
    }();
    return texts;
}

std::size_t characterCount()
{
    std::size_t n = 0;
    for (const auto& p : paragraphs())
        n += p.size();
    return n;
}

TXTextLayout& layer()
{
    static std::unique_ptr<TXTextLayout> made = [] {
        Engine::get("text-layout-bench");
        TXRegisterTextFramework(QVFactories::getInstance());
        std::u16string text;
        for (const auto& p : paragraphs())
            text += p;
        std::unique_ptr<TXTextLayout> l(TXTextLayout::create(KWString("Text"), 0));
        l->setString(KWString(text), false);
        l->updateDisplayStringAndAffectedState(kCMTimeZero);
        l->getStyleRuns().front()->setRange(0, static_cast<std::uint32_t>(text.size()));
        l->getStyleList().front()->setFont(KWString("DejaVuSans"));
        l->getStyleList().front()->setSize(kSize);
        l->setLayoutMethod(TXTextLayout::kLayoutParagraph);
        l->unlockMargins();
        l->getLeftMarginChannel().setValue(kCMTimeZero, 0.0);
        l->getRightMarginChannel().setValue(kCMTimeZero, kWidth - 1.0);
        return l;
    }();
    return *made;
}

void TextLayerLayout(benchmark::State& state)
{
    TXTextLayout& l = layer();
    const QVRenderState render(kCMTimeZero);
    l.doLayout(render);
    for (auto _ : state) {
        l.setAllParagraphsDirty();
        l.doLayout(render);
        benchmark::DoNotOptimize(l.getTextObjects().size());
    }
    if (l.getLineCount() < kParagraphs * 2)
        state.SkipWithError("the text did not wrap");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * characterCount()));
}

void BareShapeAndBreak(benchmark::State& state)
{
    const TSFontFace* face = TSFontCatalog::shared().findPostScriptName("DejaVuSans");
    if (!face) {
        state.SkipWithError("fonts-dejavu-core is not installed");
        return;
    }
    hb_blob_t* blob = hb_blob_create_from_file(face->file.c_str());
    hb_face_t* hbFace = hb_face_create(blob, 0);
    hb_font_t* font = hb_font_create(hbFace);
    const unsigned upem = hb_face_get_upem(hbFace);
    hb_font_set_scale(font, upem, upem);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_feature_t features[3];
    const char* tags[] = {"liga", "clig", "dlig"};
    for (int i = 0; i < 3; ++i)
        features[i] = {hb_tag_from_string(tags[i], -1), 0, 0, static_cast<unsigned>(-1)};
    const double scale = kSize / upem;
    std::size_t lines = 0;
    std::vector<double> advance;
    for (auto _ : state) {
        lines = 0;
        for (const std::u16string& text : paragraphs()) {
            const auto n = static_cast<int>(text.size());
            hb_buffer_clear_contents(buffer);
            hb_buffer_add_utf16(buffer, reinterpret_cast<const uint16_t*>(text.data()), n, 0, n);
            hb_buffer_guess_segment_properties(buffer);
            hb_shape(font, buffer, features, 3);
            unsigned count = 0;
            const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
            const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, nullptr);
            advance.assign(text.size(), 0.0);
            for (unsigned g = 0; g < count; ++g)
                advance[info[g].cluster] += pos[g].x_advance * scale;
            UErrorCode status = U_ZERO_ERROR;
            UBreakIterator* it = ubrk_open(UBRK_LINE, nullptr, reinterpret_cast<const UChar*>(text.data()), n, &status);
            double pen = 0.0;
            int last = 0, start = 0;
            for (int b = ubrk_next(it); b != UBRK_DONE; b = ubrk_next(it)) {
                double w = 0.0;
                for (int i = last; i < b; ++i)
                    w += advance[static_cast<std::size_t>(i)];
                if (pen + w > kWidth && last > start) {
                    ++lines;
                    start = last;
                    pen = 0.0;
                }
                pen += w;
                last = b;
            }
            ++lines;
            ubrk_close(it);
        }
        benchmark::DoNotOptimize(lines);
    }
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_face_destroy(hbFace);
    hb_blob_destroy(blob);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * characterCount()));
}

} // namespace

BENCHMARK(TextLayerLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BareShapeAndBreak)->Unit(benchmark::kMillisecond);
