#include "TXRichTextReader.h"

#include "TXTextFileDecoder.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Destinations whose content is not document text.
constexpr std::string_view kTxSkippedDestinations[] = {
    "fonttbl", "colortbl", "stylesheet", "info", "pict", "object", "fldinst", "header", "headerl", "headerr",
    "headerf", "footer", "footerl", "footerr", "footerf", "footnote", "themedata", "colorschememapping",
    "latentstyles", "datastore", "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator",
    "filetbl", "revtbl", "pgdsctbl", "listtext", "pntext", "pntxta", "pntxtb", "expandedcolortbl", "operator",
    "author", "title", "subject", "keywords", "comment", "doccomm", "nonshppict", "bkmkstart", "bkmkend",
};

struct TxGroupState {
    bool skip = false;
    int unicodeSkip = 1;
};

bool txIsSkippedDestination(std::string_view word)
{
    for (std::string_view name : kTxSkippedDestinations)
        if (word == name)
            return true;
    return false;
}

} // namespace

bool TXRichTextReader::read(std::string_view bytes, Result& result)
{
    if (bytes.substr(0, 5) != "{\\rtf")
        return false;
    result = Result();
    std::u16string text;
    std::vector<TxGroupState> stack;
    TxGroupState state;
    // Characters still to skip after a \u (the fallback of a reader without
    // Unicode).
    int pendingSkip = 0;

    auto emit = [&](char16_t c) {
        if (pendingSkip > 0) {
            --pendingSkip;
            return;
        }
        if (!state.skip)
            text.push_back(c);
    };

    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const char c = bytes[i];
        if (c == '{') {
            stack.push_back(state);
            pendingSkip = 0;
            ++i;
        } else if (c == '}') {
            if (stack.empty())
                break;
            state = stack.back();
            stack.pop_back();
            pendingSkip = 0;
            ++i;
            if (stack.empty())
                break; // the document's group ends: nothing after it counts
        } else if (c == '\r' || c == '\n') {
            ++i;
        } else if (c != '\\') {
            emit(TXTextFileDecoder::windows1252(static_cast<unsigned char>(c)));
            ++i;
        } else if (i + 1 >= n) {
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(bytes[i + 1]))) {
            // A control word, its optional numeric parameter and the one
            // space that may end it.
            std::size_t j = i + 1;
            while (j < n && std::isalpha(static_cast<unsigned char>(bytes[j])) && j - i <= 32)
                ++j;
            const std::string_view word = bytes.substr(i + 1, j - i - 1);
            bool hasParameter = false;
            bool negative = false;
            std::int64_t parameter = 0;
            if (j < n && bytes[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && std::isdigit(static_cast<unsigned char>(bytes[j]))) {
                if (parameter < 100000000)
                    parameter = parameter * 10 + (bytes[j] - '0');
                hasParameter = true;
                ++j;
            }
            if (negative)
                parameter = -parameter;
            if (j < n && bytes[j] == ' ')
                ++j;
            i = j;

            if (word == "par" || word == "line" || word == "row" || word == "page" || word == "sect") {
                emit(u'\n');
            } else if (word == "tab" || word == "cell") {
                emit(u'\t');
            } else if (word == "emdash") {
                emit(0x2014);
            } else if (word == "endash") {
                emit(0x2013);
            } else if (word == "bullet") {
                emit(0x2022);
            } else if (word == "lquote") {
                emit(0x2018);
            } else if (word == "rquote") {
                emit(0x2019);
            } else if (word == "ldblquote") {
                emit(0x201C);
            } else if (word == "rdblquote") {
                emit(0x201D);
            } else if (word == "u" && hasParameter) {
                // A signed 16-bit value: negative numbers stand for the
                // units above 0x7FFF.
                emit(static_cast<char16_t>(static_cast<std::uint16_t>(parameter)));
                pendingSkip = state.unicodeSkip;
            } else if (word == "uc" && hasParameter) {
                state.unicodeSkip = parameter < 0 ? 0 : static_cast<int>(std::min<std::int64_t>(parameter, 8));
            } else if (word == "bin" && hasParameter) {
                // Binary data: skipped whole.
                i += static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(parameter, 0),
                                                                     static_cast<std::int64_t>(n - i)));
            } else if (word == "vieww" && hasParameter && parameter > 0) {
                result.viewWidth = static_cast<double>(parameter) / 20.0;
                result.hasViewSize = result.viewHeight > 0.0;
            } else if (word == "viewh" && hasParameter && parameter > 0) {
                result.viewHeight = static_cast<double>(parameter) / 20.0;
                result.hasViewSize = result.viewWidth > 0.0;
            } else if (txIsSkippedDestination(word)) {
                state.skip = true;
            } else if (pendingSkip > 0) {
                --pendingSkip; // a control word counts as one fallback character
            }
        } else {
            // A control symbol.
            const char symbol = bytes[i + 1];
            i += 2;
            switch (symbol) {
            case '\\':
            case '{':
            case '}': emit(static_cast<char16_t>(symbol)); break;
            case '~': emit(0x00A0); break;
            case '_': emit(0x2011); break;
            case '*': state.skip = true; break;
            case '\n':
            case '\r': emit(u'\n'); break;
            case '\'': {
                auto hex = [](char h) -> int {
                    if (h >= '0' && h <= '9')
                        return h - '0';
                    if (h >= 'a' && h <= 'f')
                        return h - 'a' + 10;
                    if (h >= 'A' && h <= 'F')
                        return h - 'A' + 10;
                    return -1;
                };
                const int high = i < n ? hex(bytes[i]) : -1;
                const int low = i + 1 < n ? hex(bytes[i + 1]) : -1;
                if (high >= 0 && low >= 0) {
                    emit(TXTextFileDecoder::windows1252(static_cast<unsigned char>(high * 16 + low)));
                    i += 2;
                }
                break;
            }
            default: break; // optional hyphen, formula and other symbols
            }
        }
    }
    result.text = KWString(std::move(text));
    return true;
}
