/*
 * Parses RTF bytes into UTF-16 text with style runs, paragraphs and page sizes, then turns that
 * result into an attributed string. One loop hands control words, symbols and characters to
 * handlers, and the current group's state decides whether they become text, a font name, a colour
 * or nothing. An opening brace saves that state and a closing brace restores it, while the font
 * and colour tables outlive their groups. Character bytes are gathered and decoded together, so
 * they are flushed before the state they belong to can change. Font names meet the font catalog
 * only in the second step.
 */
#include <typeset/TSRichTextReader.h>

#include <kernwell/KWHexDigits.h>

#include <typeset/TSFontCatalog.h>

#include <unicode/ucnv.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace {

// Destinations whose content is not document text.
constexpr std::string_view kTsSkippedDestinations[] = {
    "stylesheet", "info", "pict", "object", "fldinst", "header", "headerl", "headerr", "headerf", "footer",
    "footerl", "footerr", "footerf", "footnote", "themedata", "colorschememapping", "latentstyles", "datastore",
    "xmlnstbl", "listtable", "listoverridetable", "rsidtbl", "generator", "filetbl", "revtbl", "pgdsctbl",
    "listtext", "pntext", "pntxta", "pntxtb", "expandedcolortbl", "operator", "author", "title", "subject",
    "keywords", "comment", "doccomm", "nonshppict", "bkmkstart", "bkmkend",
};

bool tsIsSkippedDestination(std::string_view word)
{
    return std::find(std::begin(kTsSkippedDestinations), std::end(kTsSkippedDestinations), word) !=
           std::end(kTsSkippedDestinations);
}

// Where the characters of the current group go: into the text, nowhere, or into a table entry.
enum class TsDestination : std::uint8_t { text, skip, fontTable, colorTable };

// Part of the group state, so alignment and tab stops set within braces end with them.
struct TsParagraphState {
    TSRichTextAlignment alignment = TSRichTextAlignment::kLeft;
    std::vector<TSTextTab> tabs;
    // The alignment of the next \tx.
    TSTabAlignment nextTab = TSTabAlignment::kLeft;
    // Set by \tqdec; the next stop is then stored as a left one that ends its column at a ".".
    bool nextTabDecimal = false;
};

// Everything a closing brace undoes. A copy goes on the stack at "{" and comes back at "}", so a
// value that must outlive its group belongs in TsReader instead.
struct TsGroupState {
    TsDestination destination = TsDestination::text;
    int unicodeSkip = 1;
    // -1 until \deff or \f picks one. No table entry has a negative number, so the document's code
    // page applies meanwhile.
    int font = -1;
    int color = 0;
    TSRichTextStyle style;
    TsParagraphState paragraph;
};

struct TsFont {
    std::string name;
    int codePage = 0; // 0: the document's
};

// The code page of an RTF character set.
int tsCodePageOfCharset(std::int64_t charset)
{
    // Zero stands for no known page; the font then keeps the page it has, or goes by the
    // document's.
    switch (charset) {
    case 0: return 1252;
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
    }
}

const char* tsConverterName(int codePage)
{
    // A number not listed, 1252 itself included, decodes as windows-1252, so an unusual \ansicpg
    // or \cpg still yields text.
    switch (codePage) {
    case 437: return "ibm-437";
    case 850: return "ibm-850";
    case 874: return "windows-874";
    case 932: return "windows-31j";
    case 936: return "windows-936";
    case 949: return "windows-949";
    case 950: return "windows-950";
    case 1250: return "windows-1250";
    case 1251: return "windows-1251";
    case 1253: return "windows-1253";
    case 1254: return "windows-1254";
    case 1255: return "windows-1255";
    case 1256: return "windows-1256";
    case 1257: return "windows-1257";
    case 1258: return "windows-1258";
    case 10000: return "macintosh";
    default: return "windows-1252";
    }
}

struct TsConverterClose {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

// Reads one document and is then used up: read() resets the result, but not the position, the
// tables or the stack.
class TsReader {
public:
    TsReader(std::string_view bytes, TSRichTextDocument& document)
        : _bytes(bytes)
        , _document(document)
    {
    }

    bool read(std::string* reason);

private:
    void controlWord(std::string_view word, bool hasParameter, std::int64_t parameter);
    void controlSymbol(char symbol);
    void hexByte(unsigned char byte);
    void rawByte(unsigned char byte);
    // Decodes the bytes gathered so far in the current code page.
    void flush();
    void emit(char16_t c);
    void append(char16_t c);
    void endParagraph();
    void commitFont();
    void commitColor();
    int currentCodePage() const;
    UConverter* converter(int codePage);

    // A view only: the bytes, like the document, belong to the caller and must outlive the reader.
    std::string_view _bytes;
    std::size_t _at = 0;
    TSRichTextDocument& _document;
    // States of the enclosing groups, innermost last. The current one is in _state, not on the
    // stack.
    std::vector<TsGroupState> _stack;
    TsGroupState _state;
    int _pendingSkip = 0;
    // Bytes not yet decoded. The destination and code page they were met in are kept beside them,
    // and flush() picks its converter and its target by those two.
    std::string _pendingBytes;
    TsDestination _pendingDestination = TsDestination::text;
    int _pendingCodePage = 1252;

    int _documentCodePage = 1252;
    int _defaultFont = -1;
    std::map<int, TsFont> _fonts;
    // Indexed by the number in \cf. An entry that names no component is kept as nullopt, so that
    // later numbers stay right.
    std::vector<std::optional<std::array<double, 3>>> _colors;
    // The font-table entry being read.
    int _entryFont = -1;
    TsFont _entry;
    // The colour-table entry being read.
    std::array<double, 3> _entryColor{0.0, 0.0, 0.0};
    bool _entryHasColor = false;
    // Offset, in UTF-16 units, of the first character not yet covered by a paragraph.
    std::int64_t _paragraphStart = 0;
    // Holds null for a page when no converter could be opened, so the attempt is not repeated.
    std::map<int, std::unique_ptr<UConverter, TsConverterClose>> _converters;
};

int TsReader::currentCodePage() const
{
    const auto found = _fonts.find(_state.font);
    // The font's own page wins over the document's. This is looked up in the table, which
    // therefore has to come before the text that uses it.
    if (found != _fonts.end() && found->second.codePage != 0)
        return found->second.codePage;
    return _documentCodePage;
}

UConverter* TsReader::converter(int codePage)
{
    auto found = _converters.find(codePage);
    if (found != _converters.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    UConverter* opened = ucnv_open(tsConverterName(codePage), &status);
    if (U_FAILURE(status)) {
        status = U_ZERO_ERROR;
        opened = ucnv_open("windows-1252", &status);
        if (U_FAILURE(status))
            opened = nullptr;
    }
    // The windows-1252 fallback is stored under the page that was asked for, so later calls find
    // it at once.
    _converters.emplace(codePage, std::unique_ptr<UConverter, TsConverterClose>(opened));
    return opened;
}

void TsReader::flush()
{
    if (_pendingBytes.empty())
        return;
    std::u16string decoded;
    if (UConverter* conv = converter(_pendingCodePage)) {
        ucnv_reset(conv);
        decoded.resize(_pendingBytes.size() * 2 + 2);
        UErrorCode status = U_ZERO_ERROR;
        const std::int32_t length =
            ucnv_toUChars(conv, reinterpret_cast<UChar*>(decoded.data()), static_cast<std::int32_t>(decoded.size()),
                          _pendingBytes.data(), static_cast<std::int32_t>(_pendingBytes.size()), &status);
        decoded.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    }
    // With no converter, or after a failed conversion, each byte becomes the character of the same
    // number: 0xE9 gives U+00E9.
    if (decoded.empty())
        for (char byte : _pendingBytes)
            decoded.push_back(static_cast<unsigned char>(byte));
    _pendingBytes.clear();
    for (char16_t c : decoded) {
        // Font names are kept in ASCII; each UTF-16 unit beyond it becomes "?".
        if (_pendingDestination == TsDestination::fontTable)
            _entry.name.push_back(c < 0x80 ? static_cast<char>(c) : '?');
        else
            append(c);
    }
}

void TsReader::rawByte(unsigned char byte)
{
    // A plain ";" ends the entry. Its name may still be waiting as bytes, so it is decoded before
    // the entry is stored. One written as \'3b goes to hexByte() directly and stays in the name.
    if (_state.destination == TsDestination::fontTable && byte == ';') {
        flush();
        commitFont();
        return;
    }
    // The components come from control words, so ";" is the only byte that matters in this table.
    if (_state.destination == TsDestination::colorTable) {
        if (byte == ';')
            commitColor();
        return;
    }
    hexByte(byte);
}

void TsReader::hexByte(unsigned char byte)
{
    // Fallback is dropped byte by byte, before the destination is looked at.
    if (_pendingSkip > 0) {
        --_pendingSkip;
        return;
    }
    if (_state.destination == TsDestination::skip || _state.destination == TsDestination::colorTable)
        return;
    // The entry being read is not in _fonts until it is committed, so its page is taken from
    // _entry.
    const int codePage = _state.destination == TsDestination::fontTable
                             ? (_entry.codePage != 0 ? _entry.codePage : _documentCodePage)
                             : currentCodePage();
    // Bytes of two code pages or two destinations must not share one conversion.
    if (!_pendingBytes.empty() && (codePage != _pendingCodePage || _state.destination != _pendingDestination))
        flush();
    _pendingCodePage = codePage;
    _pendingDestination = _state.destination;
    _pendingBytes.push_back(static_cast<char>(byte));
}

// Takes characters named by control words and symbols, which can be fallback or lie outside the
// text. Decoded bytes have passed the same checks in hexByte(), so flush() calls append()
// directly.
void TsReader::emit(char16_t c)
{
    if (_pendingSkip > 0) {
        --_pendingSkip;
        return;
    }
    if (_state.destination == TsDestination::text)
        append(c);
}

void TsReader::append(char16_t c)
{
    const std::int64_t at = static_cast<std::int64_t>(_document.text.size());
    _document.text.push_back(c);
    // Runs follow one another without gaps: a character in the same style lengthens the last run,
    // a different style opens a new one.
    if (!_document.runs.empty() && _document.runs.back().style == _state.style)
        ++_document.runs.back().range.length;
    else
        _document.runs.push_back({{at, 1}, _state.style});
    // The newline is already in the text, so it belongs to the paragraph it ends.
    if (c == u'\n')
        endParagraph();
}

void TsReader::endParagraph()
{
    const std::int64_t end = static_cast<std::int64_t>(_document.text.size());
    if (end == _paragraphStart)
        return;
    // Formatting is taken as it stands at the paragraph's end: in "\ql a\qc b\par" the whole line
    // is centred.
    _document.paragraphs.push_back({{_paragraphStart, end - _paragraphStart}, _state.paragraph.alignment,
                                    _state.paragraph.tabs});
    _paragraphStart = end;
}

void TsReader::commitFont()
{
    // Without an \f number there is no key to store under. A repeated number replaces the earlier
    // entry; once the table is full nothing more is stored.
    if (_entryFont >= 0 && _fonts.size() < TSRichTextReader::kMaxTableEntries) {
        while (!_entry.name.empty() && _entry.name.back() == ' ')
            _entry.name.pop_back();
        _fonts[_entryFont] = _entry;
    }
    _entryFont = -1;
    _entry = TsFont();
}

void TsReader::commitColor()
{
    if (_colors.size() < TSRichTextReader::kMaxTableEntries) {
        // "\colortbl;\red255\green0\blue0;" commits an empty entry 0 and then red as entry 1,
        // which \cf1 picks.
        if (_entryHasColor)
            _colors.push_back(_entryColor);
        else
            _colors.push_back(std::nullopt);
    }
    _entryColor = {0.0, 0.0, 0.0};
    _entryHasColor = false;
}

void TsReader::controlWord(std::string_view word, bool hasParameter, std::int64_t parameter)
{
    TSRichTextStyle& style = _state.style;
    TsParagraphState& paragraph = _state.paragraph;
    // "\b" and "\b1" switch bold on, "\b0" switches it off.
    const bool on = !hasParameter || parameter != 0;

    if (_state.destination == TsDestination::fontTable) {
        // In text this word picks a font; here it numbers the entry being read. Words this block
        // does not handle go on to the general chain below.
        if (word == "f" && hasParameter) {
            _entryFont = static_cast<int>(parameter);
            return;
        }
        if (word == "fcharset" && hasParameter) {
            // A character set without a known page leaves an earlier \cpg in force.
            if (const int codePage = tsCodePageOfCharset(parameter); codePage != 0)
                _entry.codePage = codePage;
            return;
        }
        if (word == "cpg" && hasParameter) {
            _entry.codePage = static_cast<int>(parameter);
            return;
        }
    }
    if (_state.destination == TsDestination::colorTable) {
        // \red255 gives 1.0; values beyond 0 to 255 are clamped, and a missing number reads as 0.
        const double value = static_cast<double>(std::clamp<std::int64_t>(parameter, 0, 255)) / 255.0;
        if (word == "red")
            _entryColor[0] = value;
        else if (word == "green")
            _entryColor[1] = value;
        else if (word == "blue")
            _entryColor[2] = value;
        else
            return;
        _entryHasColor = true;
        return;
    }

    // Each of these becomes one newline, and append() closes a paragraph there, even for \line.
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
        // A signed 16-bit value: negative numbers stand for the units above
        // 0x7FFF.
        emit(static_cast<char16_t>(static_cast<std::uint16_t>(parameter)));
        _pendingSkip = _state.unicodeSkip;
    } else if (word == "uc" && hasParameter) {
        // Kept in the group state, so the former count returns at the closing brace.
        _state.unicodeSkip = static_cast<int>(std::clamp<std::int64_t>(parameter, 0, 8));
    } else if (word == "bin" && hasParameter) {
        // Binary data: skipped whole, never past the end.
        const std::size_t left = _bytes.size() - _at;
        // _at already stands behind the word and its one space, at the first data byte, so braces
        // and backslashes in the data are not parsed.
        _at += std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int64_t>(parameter, 0)), left);
    } else if (word == "ansicpg" && hasParameter) {
        _documentCodePage = static_cast<int>(parameter);
    } else if (word == "mac") {
        _documentCodePage = 10000;
    } else if (word == "pc") {
        _documentCodePage = 437;
    } else if (word == "pca") {
        _documentCodePage = 850;
    } else if (word == "deff" && hasParameter) {
        _defaultFont = static_cast<int>(parameter);
        // \deff normally precedes the font table, so only the number can be set here; read() fills
        // in the name when the table closes.
        if (_state.font < 0)
            _state.font = _defaultFont;
    } else if (word == "fonttbl") {
        _state.destination = TsDestination::fontTable;
    } else if (word == "colortbl") {
        _state.destination = TsDestination::colorTable;
    } else if (word == "f" && hasParameter) {
        // An unknown number falls back to the default font, and to an empty name if that is not in
        // the table either.
        const auto found = _fonts.find(static_cast<int>(parameter));
        const auto fallback = _fonts.find(_defaultFont);
        _state.font = found != _fonts.end() ? found->first : _defaultFont;
        style.fontName = found != _fonts.end() ? found->second.name
                         : fallback != _fonts.end() ? fallback->second.name
                                                    : std::string();
    } else if (word == "fs") {
        // Sizes come in half points: \fs24 is 12.0. A missing, zero or negative size gives 12.0
        // too.
        style.fontSize = hasParameter && parameter > 0 ? static_cast<double>(std::min<std::int64_t>(parameter, 32767)) / 2.0
                                                       : 12.0;
    } else if (word == "b") {
        style.bold = on;
    } else if (word == "i") {
        style.italic = on;
    } else if (word == "cf") {
        const std::int64_t index = hasParameter ? parameter : 0;
        // Number 0, a number past the table and an empty entry all leave the text without a colour
        // of its own.
        if (index > 0 && index < static_cast<std::int64_t>(_colors.size()) && _colors[index]) {
            style.hasColor = true;
            style.color = *_colors[index];
        } else {
            style.hasColor = false;
            style.color = {0.0, 0.0, 0.0};
        }
    } else if (word == "expnd") {
        // Quarter points here, twentieths in \expndtw: \expnd4 and \expndtw20 both give 1.0.
        style.expansion = static_cast<double>(std::clamp<std::int64_t>(parameter, -32767, 32767)) / 4.0;
    } else if (word == "expndtw") {
        style.expansion = static_cast<double>(std::clamp<std::int64_t>(parameter, -32767, 32767)) / 20.0;
    } else if (word == "kerning") {
        style.kerning = static_cast<int>(std::clamp<std::int64_t>(hasParameter ? parameter : 0, 0, 32767));
    } else if (word == "plain") {
        // Replacing the style also discards the font, so the default one is put back from the
        // table.
        style = TSRichTextStyle();
        _state.font = _defaultFont;
        if (const auto found = _fonts.find(_defaultFont); found != _fonts.end())
            style.fontName = found->second.name;
    } else if (word == "pard") {
        // Clears alignment, tab stops and a half-given tab alignment together; otherwise they
        // carry over to the next paragraph.
        paragraph = TsParagraphState();
    } else if (word == "ql") {
        paragraph.alignment = TSRichTextAlignment::kLeft;
    } else if (word == "qr") {
        paragraph.alignment = TSRichTextAlignment::kRight;
    } else if (word == "qc") {
        paragraph.alignment = TSRichTextAlignment::kCenter;
    } else if (word == "qj") {
        paragraph.alignment = TSRichTextAlignment::kJustified;
    } else if (word == "tqc") {
        paragraph.nextTab = TSTabAlignment::kCenter;
    } else if (word == "tqr") {
        paragraph.nextTab = TSTabAlignment::kRight;
    } else if (word == "tqdec") {
        paragraph.nextTab = TSTabAlignment::kLeft;
        paragraph.nextTabDecimal = true;
    } else if (word == "tx" && hasParameter) {
        if (paragraph.tabs.size() < TSRichTextReader::kMaxTableEntries) {
            TSTextTab tab;
            tab.alignment = paragraph.nextTab;
            // Twips to points: "\tqr\tx1440" adds a right tab at 72.
            tab.location = static_cast<double>(std::max<std::int64_t>(parameter, 0)) / 20.0;
            if (paragraph.nextTabDecimal)
                tab.columnTerminators = u".";
            paragraph.tabs.push_back(std::move(tab));
        }
        // An alignment word counts for one stop, even if that stop was dropped because the list is
        // full.
        paragraph.nextTab = TSTabAlignment::kLeft;
        paragraph.nextTabDecimal = false;
    } else if (word == "paperw" && hasParameter && parameter > 0) {
        _document.paperWidth = static_cast<double>(parameter) / 20.0;
        // Width and height may come in either order; the size counts as given once both are known.
        _document.hasPaperSize = _document.paperHeight > 0.0;
    } else if (word == "paperh" && hasParameter && parameter > 0) {
        _document.paperHeight = static_cast<double>(parameter) / 20.0;
        _document.hasPaperSize = _document.paperWidth > 0.0;
    } else if (word == "vieww" && hasParameter && parameter > 0) {
        _document.viewWidth = static_cast<double>(parameter) / 20.0;
        _document.hasViewSize = _document.viewHeight > 0.0;
    } else if (word == "viewh" && hasParameter && parameter > 0) {
        _document.viewHeight = static_cast<double>(parameter) / 20.0;
        _document.hasViewSize = _document.viewWidth > 0.0;
    } else if (tsIsSkippedDestination(word)) {
        // Lasts until the group closes, when the saved destination comes back.
        _state.destination = TsDestination::skip;
    } else if (_pendingSkip > 0) {
        --_pendingSkip; // a control word counts as one fallback character
    }
}

void TsReader::controlSymbol(char symbol)
{
    switch (symbol) {
    case '\\':
    case '{':
    case '}': emit(static_cast<char16_t>(symbol)); break;
    case '~': emit(0x00A0); break;
    case '_': emit(0x2011); break;
    // Marks a destination that a reader may ignore, so the group starts out skipped.
    case '*': _state.destination = TsDestination::skip; break;
    case '\n':
    // A backslash before CR LF gives one newline: the CR is taken here and the main loop passes
    // over the LF.
    case '\r': emit(u'\n'); break;
    default: break; // optional hyphen, formula and other symbols
    }
}

bool TsReader::read(std::string* reason)
{
    _document = TSRichTextDocument();
    const std::size_t n = _bytes.size();
    const auto hex = KWHex::decode_hex_digit;
    while (_at < n) {
        const char c = _bytes[_at];
        // Line breaks in the source are not text. They cause no flush, so a two-byte character may
        // continue after one.
        if (c == '\r' || c == '\n') {
            ++_at;
            continue;
        }
        // Hex escapes gather without a flush because several can form one character: \'93\'fa in
        // code page 932 is U+65E5. Braces and other controls may change style or destination, so
        // the bytes before them are decoded first, under the old state.
        const bool isHex = c == '\\' && _at + 1 < n && _bytes[_at + 1] == '\'';
        if (c == '{' || c == '}' || (c == '\\' && !isHex))
            flush();
        if (c == '{') {
            // Bounds the number of saved states. On failure the caller gets an empty document, not
            // the text read so far.
            if (_stack.size() >= static_cast<std::size_t>(TSRichTextReader::kMaxDepth)) {
                if (reason)
                    *reason = "groups nest deeper than " + std::to_string(TSRichTextReader::kMaxDepth);
                _document = TSRichTextDocument();
                return false;
            }
            _stack.push_back(_state);
            // Fallback characters do not reach across the edge of a group.
            _pendingSkip = 0;
            ++_at;
        } else if (c == '}') {
            if (_stack.empty())
                break;
            ++_at;
            if (_stack.size() == 1)
                break; // the document's group ends: nothing after it counts
            const bool leavesFontTable = _state.destination == TsDestination::fontTable;
            if (leavesFontTable && _entryFont >= 0 && !_entry.name.empty())
                commitFont(); // an entry without its ";"
            _state = _stack.back();
            _stack.pop_back();
            _pendingSkip = 0;
            // Entries are often groups of their own, and closing one of those only returns to the
            // table; this is for the brace that leaves the table itself.
            if (leavesFontTable && _state.destination != TsDestination::fontTable && _state.style.fontName.empty()) {
                // Text that names no font is in the document's default one.
                if (const auto found = _fonts.find(_defaultFont); found != _fonts.end()) {
                    _state.font = found->first;
                    _state.style.fontName = found->second.name;
                }
            }
        } else if (c != '\\') {
            rawByte(static_cast<unsigned char>(c));
            ++_at;
        } else if (_at + 1 >= n) {
            ++_at;
        } else if (std::isalpha(static_cast<unsigned char>(_bytes[_at + 1]))) {
            // A control word, its optional numeric parameter and the one
            // space that may end it.
            std::size_t j = _at + 1;
            // A word has at most 32 letters; those beyond are read as text.
            while (j < n && std::isalpha(static_cast<unsigned char>(_bytes[j])) && j - _at <= 32)
                ++j;
            const std::string_view word = _bytes.substr(_at + 1, j - _at - 1);
            bool hasParameter = false;
            bool negative = false;
            std::int64_t parameter = 0;
            if (j < n && _bytes[j] == '-') {
                negative = true;
                ++j;
            }
            while (j < n && std::isdigit(static_cast<unsigned char>(_bytes[j]))) {
                // Stops growing at nine digits, at most 999999999, so the casts to int hold.
                // Further digits are still consumed.
                if (parameter < 100000000)
                    parameter = parameter * 10 + (_bytes[j] - '0');
                hasParameter = true;
                ++j;
            }
            if (negative)
                parameter = -parameter;
            if (j < n && _bytes[j] == ' ')
                ++j;
            // Set before the call, because \bin moves _at on from here.
            _at = j;
            controlWord(word, hasParameter, parameter);
        } else if (isHex) {
            const int high = _at + 2 < n ? hex(_bytes[_at + 2]) : -1;
            const int low = _at + 3 < n ? hex(_bytes[_at + 3]) : -1;
            // Passes the marker alone; the digits follow only if both are valid, so "\'4x" leaves
            // "4x" to be read as text.
            _at += 2;
            if (high >= 0 && low >= 0) {
                _at += 2;
                if (_state.destination == TsDestination::colorTable)
                    continue;
                hexByte(static_cast<unsigned char>(high * 16 + low));
            }
        } else {
            const char symbol = _bytes[_at + 1];
            _at += 2;
            controlSymbol(symbol);
        }
    }
    flush();
    // Text after the last newline is a paragraph too. The outermost group's state was not popped,
    // so its alignment and tabs still apply.
    const std::int64_t end = static_cast<std::int64_t>(_document.text.size());
    if (end > _paragraphStart)
        _document.paragraphs.push_back({{_paragraphStart, end - _paragraphStart}, _state.paragraph.alignment,
                                        _state.paragraph.tabs});
    return true;
}

} // namespace

bool TSRichTextReader::read(std::string_view bytes, TSRichTextDocument& document, std::string* reason)
{
    // The signature must stand at the very first byte. The document stays untouched here, while a
    // nesting failure empties it.
    if (bytes.substr(0, 5) != "{\\rtf") {
        if (reason)
            *reason = "not an RTF document";
        return false;
    }
    TsReader reader(bytes, document);
    return reader.read(reason);
}

TSAttributedString TSRichTextReader::attributedString(const TSRichTextDocument& document)
{
    TSAttributedString text(document.text);
    const TSFontCatalog& catalog = TSFontCatalog::shared();
    // Many runs share a font, so each mix of name, bold and italic is resolved once. Size is not
    // in the key, as it plays no role in choosing the face.
    std::map<std::tuple<std::string, bool, bool>, KWString> names;
    for (const TSRichTextRun& run : document.runs) {
        const TSRichTextStyle& style = run.style;
        // A run without a font name gets no font attribute, and its size is then not passed on.
        if (!style.fontName.empty()) {
            const auto key = std::make_tuple(style.fontName, style.bold, style.italic);
            auto found = names.find(key);
            if (found == names.end()) {
                // A font table names families ("Times"); the face is the
                // family's regular one ("Times-Roman") unless the name
                // answers as it is.
                KWString plain(style.fontName);
                if (!catalog.find(plain))
                    for (const char* suffix : {"-Roman", "-Regular"})
                        if (const KWString candidate(style.fontName + suffix); catalog.find(candidate)) {
                            plain = candidate;
                            break;
                        }
                KWString name = catalog.nameWithTraits(plain, style.bold, style.italic);
                // If the catalog knows no face with these traits, the plain name is kept.
                found = names.emplace(key, name.empty() ? plain : name).first;
            }
            text.setAttribute(kTSFontAttribute, run.range, TSFontName{found->second.utf16(), style.fontSize});
        }
        if (style.hasColor)
            text.setAttribute(kTSForegroundColorAttribute, run.range,
                              TSColor{style.color[0], style.color[1], style.color[2], 1.0});
        if (style.expansion != 0.0)
            text.setKern(run.range, style.expansion);
    }
    for (const TSRichTextParagraph& paragraph : document.paragraphs) {
        TSParagraphStyle style;
        // The enumerator's number is passed on as it stands, so its values must agree with those
        // of the paragraph style.
        style.alignment = static_cast<unsigned>(paragraph.alignment);
        for (const TSTextTab& tab : paragraph.tabs) {
            unsigned type = 0;
            // Decimal stops are stored as left ones, so the terminator has to be tested before the
            // alignment. The numbers are 0 left, 1 right, 2 centre and 3 decimal.
            if (tab.columnTerminators.find(u'.') != std::u16string::npos)
                type = 3;
            else if (tab.alignment == TSTabAlignment::kRight)
                type = 1;
            else if (tab.alignment == TSTabAlignment::kCenter)
                type = 2;
            style.tabs.push_back({type, tab.location});
        }
        text.setAttribute(kTSParagraphStyleAttribute, paragraph.range, style);
    }
    return text;
}
