#include <typeset/TSLanguageTagger.h>
#include <typeset/TSTextBoundaries.h>

#include <textcat.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <mutex>

namespace {

// The classifier of the system's fingerprints, made on first use. Its
// answers live in a buffer of its own, so one classification at a time.
struct TSLanguageClassifier {
    void* handle = nullptr;
    std::string why;

    TSLanguageClassifier()
    {
        const std::string folder = TS_EXTTEXTCAT_DATA_DIR "/";
        handle = special_textcat_Init((folder + "fpdb.conf").c_str(), folder.c_str());
        if (!handle)
            why = "the language fingerprints in " + folder + " cannot be read (package libexttextcat-data)";
    }
    ~TSLanguageClassifier()
    {
        if (handle)
            textcat_Done(handle);
    }
};

TSLanguageClassifier& tsLanguageClassifier()
{
    static TSLanguageClassifier c;
    return c;
}

std::mutex& tsLanguageClassifierMutex()
{
    static std::mutex m;
    return m;
}

std::string tsLanguageUTF8(std::u16string_view text)
{
    std::string out(text.size() * 3, '\0');
    UErrorCode status = U_ZERO_ERROR;
    std::int32_t length = 0;
    u_strToUTF8WithSub(out.data(), static_cast<std::int32_t>(out.size()), &length,
                       reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()), 0xFFFD,
                       nullptr, &status);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(length));
    return out;
}

// The language codes of the matches, best first: the answer lists them as
// "[language-country-encoding]" ("[en--utf8][sco--utf8]", "[pt-PT-utf8]");
// text too short or too unlike every language answers "SHORT" or
// "UNKNOWN", which is no match.
std::vector<std::string> tsClassifySentence(void* handle, std::u16string_view sentence)
{
    std::vector<std::string> codes;
    // Digits, punctuation and space alone are no language.
    bool letters = false;
    for (std::int32_t i = 0, n = static_cast<std::int32_t>(sentence.size()); i < n && !letters;) {
        UChar32 c;
        U16_NEXT(sentence.data(), i, n, c);
        letters = u_isUAlphabetic(c);
    }
    if (!letters)
        return codes;
    const std::string bytes = tsLanguageUTF8(sentence);
    if (bytes.empty())
        return codes;
    const char* answer = textcat_Classify(handle, bytes.data(), bytes.size());
    for (std::string_view rest(answer ? answer : ""); !rest.empty() && rest.front() == '[';) {
        const std::size_t close = rest.find(']');
        if (close == std::string_view::npos)
            break;
        std::string_view code = rest.substr(1, close - 1);
        if (const std::size_t encoding = code.rfind('-'); encoding != std::string_view::npos)
            code = code.substr(0, encoding);
        while (!code.empty() && code.back() == '-')
            code.remove_suffix(1);
        if (!code.empty())
            codes.emplace_back(code);
        rest.remove_prefix(close + 1);
    }
    return codes;
}

} // namespace

bool TSLanguageTagger::isAvailable(std::string* why)
{
    std::lock_guard<std::mutex> lock(tsLanguageClassifierMutex());
    if (why)
        *why = tsLanguageClassifier().why;
    return tsLanguageClassifier().handle != nullptr;
}

std::vector<TSLanguageTagger::Run> TSLanguageTagger::languageRuns(std::u16string_view text)
{
    std::vector<Run> runs;
    std::lock_guard<std::mutex> lock(tsLanguageClassifierMutex());
    void* handle = tsLanguageClassifier().handle;
    if (!handle || text.empty())
        return runs;
    TSTextBoundaries sentences(TSTextBoundaries::Kind::sentences, text);
    std::int32_t start = sentences.first();
    for (std::int32_t end = sentences.next(); start != TSTextBoundaries::kDone && end != TSTextBoundaries::kDone;
         start = end, end = sentences.next()) {
        const std::vector<std::string> codes = tsClassifySentence(
            handle, text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
        if (codes.empty())
            continue;
        // A sentence about as close to several languages goes on in the
        // language of the sentence before it when that is one of them.
        const bool goesOn = !runs.empty() && runs.back().start + runs.back().length == start &&
                            std::find(codes.begin(), codes.end(), runs.back().tag) != codes.end();
        if (goesOn)
            runs.back().length += end - start;
        else
            runs.push_back(Run{start, end - start, codes.front()});
    }
    return runs;
}
