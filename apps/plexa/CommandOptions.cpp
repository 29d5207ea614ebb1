/*
 * Turns a subcommand's table of options and operands into an argument parser and a help text. The
 * declaring methods append entries that hold closures or pointers onto the caller's variables, so
 * those variables must outlive any call to parse. parse walks argv once, left to right, and writes
 * through the entries as it goes, so variables set before a usage error keep their new values. A
 * reader refuses a value by answering with text, which parse builds into a message for usageError.
 * The help text is laid out from the same entries.
 */
#include "CommandOptions.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace plexa {

namespace {

/// The number of single-character edits that turn `a` into `b`.
std::size_t editDistance(const std::string& a, const std::string& b)
{
    // One row of the edit-distance table is enough: before each pass, row[j] is the distance from
    // the first i - 1 characters of a to the first j of b. The starting row is for an empty a,
    // where j insertions are needed.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The cell is saved before it is overwritten, since the next column needs the previous
            // pass's value as its diagonal.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Splits "-o|--output" into "-o" and "--output". Empty pieces are dropped, and null gives no
// names.
std::vector<std::string> splitNames(const char* names)
{
    std::vector<std::string> out;
    std::string text = names ? names : "";
    std::size_t start = 0;
    // start may equal the size, as after a trailing bar; find then fails, the empty piece is
    // skipped and the loop ends.
    while (start <= text.size()) {
        const std::size_t bar = text.find('|', start);
        const std::string name = text.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        if (!name.empty())
            out.push_back(name);
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}

// "-o, --output OUT" for the option table's left column.
std::string leftColumn(const std::vector<std::string>& names, const std::string& value)
{
    std::string out;
    for (const std::string& name : names)
        out += (out.empty() ? "" : ", ") + name;
    if (!value.empty())
        out += " " + value;
    return out;
}

// A left column longer than this does not widen the table; its help starts on the next line
// instead.
constexpr std::size_t kWidestLeftColumn = 26;

} // namespace

CommandOptions::CommandOptions(std::string command, std::vector<std::string> synopsis, std::string about,
                               std::string exits)
    : _command(std::move(command)), _synopsis(std::move(synopsis)), _about(std::move(about)), _exits(std::move(exits))
{
}

// An empty value name is what marks a switch: parse then calls set, otherwise read. An option with
// a reader therefore needs a non-empty value name, or parse would call an empty std::function,
// which throws.
CommandOptions& CommandOptions::add(const char* names, const char* value, const char* help,
                                    std::function<void()> set, Reader read)
{
    Option option;
    option.names = splitNames(names);
    option.value = value ? value : "";
    option.help = help ? help : "";
    option.set = std::move(set);
    option.read = std::move(read);
    _options.push_back(std::move(option));
    return *this;
}

CommandOptions& CommandOptions::flag(const char* names, const char* help, bool& target)
{
    return add(names, nullptr, help, [&target] { target = true; }, nullptr);
}

CommandOptions& CommandOptions::text(const char* names, const char* value, const char* help, std::string& target)
{
    return add(names, value, help, nullptr, [&target](const char* v) {
        target = v;
        return std::string();
    });
}

// Keeps a pointer into argv rather than a copy, so the target is valid only as long as argv's
// strings are.
CommandOptions& CommandOptions::text(const char* names, const char* value, const char* help, const char*& target)
{
    return add(names, value, help, nullptr, [&target](const char* v) {
        target = v;
        return std::string();
    });
}

// Tells an option that was not given from one given empty: "--name=" stores an empty string, while
// absence leaves the optional as it was.
CommandOptions& CommandOptions::text(const char* names, const char* value, const char* help,
                                     std::optional<std::string>& target)
{
    return add(names, value, help, nullptr, [&target](const char* v) {
        target = v;
        return std::string();
    });
}

// Values are appended, so anything the caller put in the list beforehand stays in front.
CommandOptions& CommandOptions::texts(const char* names, const char* value, const char* help,
                                      std::vector<std::string>& target)
{
    return add(names, value, help, nullptr, [&target](const char* v) {
        target.emplace_back(v);
        return std::string();
    });
}

CommandOptions& CommandOptions::number(const char* names, const char* value, const char* help, double& target,
                                       double low, double high)
{
    return add(names, value, help, nullptr, [&target, low, high](const char* v) {
        char* end = nullptr;
        // strtod reports overflow through errno but does not clear it on success, so an old error
        // would otherwise refuse a good value.
        errno = 0;
        const double d = std::strtod(v, &end);
        // Refuses text with no number, trailing characters, overflow and values out of range. The
        // finite check is needed for "nan", which compares false against both limits.
        if (end == v || *end != '\0' || errno != 0 || !std::isfinite(d) || d < low || d > high) {
            // The text completes "NAME wants ...": with limits 0 and 1, the value 5 gives "wants a
            // number from 0 to 1, not '5'".
            std::ostringstream why;
            why << "a number from " << low << " to " << high;
            return why.str();
        }
        target = d;
        return std::string();
    });
}

CommandOptions& CommandOptions::integer(const char* names, const char* value, const char* help, long long& target,
                                        long long low, long long high)
{
    return add(names, value, help, nullptr, [&target, low, high](const char* v) {
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(v, &end, 10);
        // Base 10 stops at the x of "0x10", which is then refused as trailing text. On overflow
        // strtoll answers the nearest limit of long long, so errno is what catches it when low or
        // high is that limit.
        if (end == v || *end != '\0' || errno != 0 || n < low || n > high)
            return "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
        target = n;
        return std::string();
    });
}

CommandOptions& CommandOptions::custom(const char* names, const char* value, const char* help, Reader read)
{
    return add(names, value, help, nullptr, std::move(read));
}

CommandOptions& CommandOptions::operand(const char* name, const char*& target, bool required)
{
    Operand o;
    o.name = name;
    o.single = &target;
    o.required = required;
    _operands.push_back(std::move(o));
    return *this;
}

// A list must be declared last, because parse never moves past it to a later operand.
CommandOptions& CommandOptions::operands(const char* name, std::vector<std::string>& target, std::size_t least)
{
    Operand o;
    o.name = name;
    o.rest = &target;
    o.least = least;
    o.required = least > 0;
    _operands.push_back(std::move(o));
    return *this;
}

// The pointer goes into _options and is invalidated when another option is added.
const CommandOptions::Option* CommandOptions::find(const std::string& name) const
{
    for (const Option& option : _options)
        if (std::find(option.names.begin(), option.names.end(), name) != option.names.end())
            return &option;
    return nullptr;
}

int CommandOptions::parse(int argc, char** argv) const
{
    std::size_t next = 0; // the operand the next plain argument fills
    std::size_t restCount = 0;
    bool onlyOperands = false;
    for (int i = 0; i < argc; ++i) {
        const std::string a = argv[i];
        if (!onlyOperands && a == "--") {
            onlyOperands = true;
            continue;
        }
        // A negative number ("-2.5") is an operand, not an option.
        const bool negativeNumber = a.size() > 1 && a[0] == '-' && ((a[1] >= '0' && a[1] <= '9') || a[1] == '.');
        if (!onlyOperands && a.size() > 1 && a[0] == '-' && !negativeNumber) {
            if (a == "--help" || a == "-h") {
                printUsage();
                return 0;
            }
            // Only a double-dash argument is split, at its first equals sign: "--name=a=b" gives
            // the name "--name" and the value "a=b". "-o=x" is looked up whole.
            const std::size_t equals = a.rfind("--", 0) == 0 ? a.find('=') : std::string::npos;
            const std::string name = a.substr(0, equals);
            const Option* option = find(name);
            if (!option) {
                // A slip of a letter or two ("--frame" for "--frames") is named.
                std::string nearest;
                // Distances up to 2 qualify, but 2 only when the typed name has at least 9
                // characters, dashes included: "--porgress" suggests "--progress", while "--qiuet"
                // gets no hint for "--quiet". On a tie the option declared first wins.
                std::size_t best = 3;
                for (const Option& known : _options)
                    for (const std::string& candidate : known.names)
                        if (const std::size_t d = editDistance(name, candidate);
                            d < best && (d <= 1 || name.size() >= 9)) {
                            best = d;
                            nearest = candidate;
                        }
                return usageError("unknown option '" + name + "'" +
                                  (nearest.empty() ? std::string() : " (did you mean " + nearest + "?)"));
            }
            if (option->value.empty()) {
                if (equals != std::string::npos)
                    return usageError(name + " takes no value");
                option->set();
                continue;
            }
            // The value points into argv, not into the local copy a, because a reader may keep the
            // pointer. A separate value is taken whatever it looks like, even with a leading dash.
            const char* value = nullptr;
            if (equals != std::string::npos)
                value = argv[i] + equals + 1;
            else if (i + 1 < argc)
                value = argv[++i];
            else
                return usageError(name + " wants " + option->value);
            if (const std::string why = option->read(value); !why.empty())
                return usageError(name + " wants " + why + ", not '" + value + "'");
            continue;
        }
        if (next >= _operands.size())
            return usageError("unexpected argument '" + a + "'");
        const Operand& o = _operands[next];
        if (o.rest) {
            o.rest->push_back(a);
            ++restCount;
        } else {
            *o.single = argv[i];
            ++next;
        }
    }
    // Operands before next are already filled. A list keeps next on itself, so it is checked here
    // by its count even after taking arguments.
    for (std::size_t k = next; k < _operands.size(); ++k) {
        const Operand& o = _operands[k];
        if (o.rest ? restCount < o.least : o.required)
            return usageError(o.name + " is missing");
    }
    return -1;
}

int CommandOptions::usageError(const std::string& why) const
{
    std::fprintf(stderr, "plexa: %s: %s\nTry 'plexa %s --help'.\n", _command.c_str(), why.c_str(), _command.c_str());
    return 2;
}

std::string CommandOptions::usage() const
{
    std::string out;
    for (std::size_t k = 0; k < _synopsis.size(); ++k)
        out += std::string(k == 0 ? "Usage: " : "       ") + "plexa " + _command +
               (_synopsis[k].empty() ? "" : " " + _synopsis[k]) + "\n";
    if (!_about.empty())
        out += "\n" + _about + (_about.back() == '\n' ? "" : "\n");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Option& option : _options)
        rows.emplace_back(leftColumn(option.names, option.value), option.help);
    // parse handles help itself, outside _options, so its row is added by hand; optionNames leaves
    // it out too.
    rows.emplace_back("-h, --help", "print this help");
    std::size_t width = 0;
    for (const auto& row : rows)
        if (row.first.size() <= kWidestLeftColumn)
            width = std::max(width, row.first.size());
    out += "\nOptions:\n";
    for (const auto& [left, help] : rows) {
        std::string line = "  " + left;
        // Help starts after two leading spaces, the column and a gap of two. With a widest name of
        // 13, that is column 17, and "--json" gets 9 spaces of padding.
        const std::string indent(width + 4, ' ');
        // This test also keeps the unsigned subtraction below from wrapping around.
        if (left.size() > width)
            line += "\n" + indent;
        else
            line += std::string(width + 2 - left.size(), ' ');
        // Continuation lines of the help line up under its first.
        std::string body;
        for (const char c : help)
            body += c == '\n' ? "\n" + indent : std::string(1, c);
        out += line + body + "\n";
    }
    if (!_exits.empty())
        out += "\n" + _exits + (_exits.back() == '\n' ? "" : "\n");
    return out;
}

void CommandOptions::printUsage() const
{
    const std::string text = usage();
    // Written by length rather than as a printf format, so a percent sign in a help text prints as
    // it is.
    std::fwrite(text.data(), 1, text.size(), stdout);
}

std::vector<std::string> CommandOptions::optionNames() const
{
    std::vector<std::string> out;
    for (const Option& option : _options)
        out.insert(out.end(), option.names.begin(), option.names.end());
    return out;
}

} // namespace plexa
