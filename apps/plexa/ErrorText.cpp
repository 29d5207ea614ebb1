/*
 * Turns an exception into text that a diagnostic can print after the file's name. The exception
 * overloads take the raw text from the object and pass it through userText, which strips source
 * locations first and class names in front second. The overload that also takes a file hands that
 * result to the string overload, which cuts out the file's name. Both cleaning stages give back
 * their input when nothing would be left, so a message that had text does not end up empty.
 */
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
    // Longest first, so the absolute path is tried before a shorter spelling of the same file.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

/// Whether the name ends at `at` of the text: at its end or before a space
/// or punctuation.
bool endsWord(const std::string& text, std::size_t at)
{
    // A dot does not end a name, so "a.mov" is not cut out of "a.mov.bak".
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
            // The space in front goes with the name: for the file a.mov, "cannot open a.mov
            // (denied)" becomes "cannot open (denied)". After a cut the search resumes at the same
            // place; after a refusal it must move on by one, or it would find the same match for
            // ever.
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

std::string userText(const std::string& message)
{
    std::string text = message;
    // "(…/Name.cpp:128)": the place in the source an exception came from.
    for (std::size_t close = text.find(')'); close != std::string::npos; close = text.find(')', close + 1)) {
        const std::size_t open = text.rfind('(', close);
        if (open == std::string::npos)
            continue;
        // "cannot open (a/B.cpp:128)" has digits after the last colon and a source extension
        // before it, so the bracket goes. "(4:3)" has no extension and stays.
        const std::string inside = text.substr(open + 1, close - open - 1);
        const std::size_t colon = inside.rfind(':');
        if (colon == std::string::npos || colon + 1 == inside.size() ||
            inside.find_first_not_of("0123456789", colon + 1) != std::string::npos)
            continue;
        const std::string source = inside.substr(0, colon);
        const std::size_t dot = source.rfind('.');
        const std::string extension = dot == std::string::npos ? std::string() : source.substr(dot + 1);
        if ((extension != "cpp" && extension != "cc" && extension != "c" && extension != "h" && extension != "hpp" &&
             extension != "mm"))
            continue;
        std::size_t from = open;
        while (from > 0 && text[from - 1] == ' ')
            --from;
        text.erase(from, close + 1 - from);
        // With text in front of the cut, the loop's close + 1 lands on what moved into the gap.
        close = from == 0 ? 0 : from - 1;
        if (text.empty())
            break;
    }
    // "KWIOException: " in front, however often it was passed on.
    for (;;) {
        const std::size_t colon = text.find(": ");
        if (colon == std::string::npos || colon == 0)
            break;
        const std::string name = text.substr(0, colon);
        // The name must be longer than its ending, so a plain "Error: " stays. One layer goes per
        // turn: "KWIOException: KWException: disk full" ends as "disk full".
        const bool identifier =
            name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_:") ==
                std::string::npos &&
            ((name.size() > 9 && name.compare(name.size() - 9, 9, "Exception") == 0) ||
             (name.size() > 5 && name.compare(name.size() - 5, 5, "Error") == 0));
        if (!identifier)
            break;
        text.erase(0, colon + 2);
    }
    return text.empty() ? message : text;
}

std::string errorText(const std::exception& error)
{
    if (const auto* exception = dynamic_cast<const KWException*>(&error))
        return userText(exception->message().toUTF8());
    return userText(std::string(error.what()));
}

std::string errorText(const std::exception& error, const std::string& file)
{
    // The class name has to go first: only then does a leading "FILE: " stand at position 0, where
    // the other overload looks for it.
    return errorText(errorText(error), file);
}

} // namespace plexa
