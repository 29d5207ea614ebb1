#include "ErrorText.h"

#include <kernwell/KWException.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace plexa {

namespace {

/// The spellings of the file's name a message may use, longest first.
std::vector<std::string> namesOf(const std::string& file)
{
    std::vector<std::string> names;
    if (file.empty())
        return names;
    names.push_back(file);
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(file, error);
    if (!error) {
        names.push_back(absolute.string());
        names.push_back(absolute.lexically_normal().string());
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

/// Whether the name ends at `at` of the text: at its end or before a space
/// or punctuation.
bool endsWord(const std::string& text, std::size_t at)
{
    return at == text.size() || std::string(" ,;:)").find(text[at]) != std::string::npos;
}

} // namespace

std::string errorText(const std::string& message, const std::string& file)
{
    std::string text = message;
    const std::vector<std::string> names = namesOf(file);
    for (const std::string& name : names) {
        if (text.rfind(name + ": ", 0) == 0) {
            text.erase(0, name.size() + 2);
            break;
        }
    }
    for (const std::string& name : names) {
        for (const std::string& form : {"\"" + name + "\"", "'" + name + "'", name}) {
            for (std::size_t at = text.find(" " + form); at != std::string::npos; at = text.find(" " + form, at)) {
                if (endsWord(text, at + 1 + form.size()))
                    text.erase(at, 1 + form.size());
                else
                    ++at;
            }
        }
    }
    return text.empty() ? message : text;
}

std::string errorText(const std::exception& error, const std::string& file)
{
    if (const auto* exception = dynamic_cast<const KWException*>(&error))
        return errorText(exception->message().toUTF8(), file);
    return errorText(std::string(error.what()), file);
}

} // namespace plexa
