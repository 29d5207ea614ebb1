#pragma once

// One declarative table of a subcommand's options and operands: what it
// reads, what each option sets, and the help line of each. The command's
// --help is printed from the same table, so no option goes unlisted, and
// every usage error is reported by one function in one form: the lines
// "plexa: COMMAND: WHY" and "Try 'plexa COMMAND --help'." on standard error
// (standard output carries results only), exit status 2.
//
//     MarkersArguments a;
//     CommandOptions options = markersOptions(a); // the table, also for --help
//     if (const int status = options.parse(argc, argv); status >= 0)
//         return status;

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plexa {

class CommandOptions {
public:
    /// Reads one option's value: an empty answer takes it, any other text
    /// says why the value is refused.
    using Reader = std::function<std::string(const char* value)>;

    /// command: the subcommand's name; synopsis: the usage lines, each
    /// without the leading "plexa COMMAND "; about: the paragraphs printed
    /// after them; exits: the exit codes' paragraph.
    CommandOptions(std::string command, std::vector<std::string> synopsis, std::string about, std::string exits);

    /// A switch: names are "--long" or "-s|--long"; help may hold line breaks.
    CommandOptions& flag(const char* names, const char* help, bool& target);
    /// An option with a value ("--layer ID|NAME"), kept as given; given
    /// twice, the later value holds.
    CommandOptions& text(const char* names, const char* value, const char* help, std::string& target);
    CommandOptions& text(const char* names, const char* value, const char* help, const char*& target);
    CommandOptions& text(const char* names, const char* value, const char* help, std::optional<std::string>& target);
    /// An option that may be given again, each value kept in order.
    CommandOptions& texts(const char* names, const char* value, const char* help, std::vector<std::string>& target);
    /// A whole finite number within [low, high].
    CommandOptions& number(const char* names, const char* value, const char* help, double& target, double low,
                           double high);
    /// A whole integer within [low, high].
    CommandOptions& integer(const char* names, const char* value, const char* help, long long& target,
                            long long low, long long high);
    /// An option read by a function of the command's own.
    CommandOptions& custom(const char* names, const char* value, const char* help, Reader read);

    /// The operands, in order: a required or optional one, then at most one
    /// list that takes the rest.
    CommandOptions& operand(const char* name, const char*& target, bool required = true);
    CommandOptions& operands(const char* name, std::vector<std::string>& target, std::size_t least = 0);

    /// Reads the arguments after the command's name. Answers -1 when the
    /// command goes on, 0 after --help or -h (the usage printed), 2 after a
    /// usage error. "--name=value" gives a value too; after "--" every
    /// argument is an operand, and so is "-" and a negative number.
    int parse(int argc, char** argv) const;

    /// Reports a usage error found after parsing (a missing option, two
    /// that exclude each other): the message and the hint, and 2.
    int usageError(const std::string& why) const;

    /// The usage: synopsis, about, the option table, the exit codes.
    void printUsage() const;
    std::string usage() const;

    /// The names of every option, for tests that compare tables and help.
    std::vector<std::string> optionNames() const;

private:
    struct Option {
        std::vector<std::string> names;
        std::string value; // empty for a switch
        std::string help;
        std::function<void()> set; // a switch
        Reader read;               // an option with a value
    };
    struct Operand {
        std::string name;
        const char** single = nullptr;
        std::vector<std::string>* rest = nullptr;
        std::size_t least = 0;
        bool required = true;
    };

    CommandOptions& add(const char* names, const char* value, const char* help, std::function<void()> set,
                        Reader read);
    const Option* find(const std::string& name) const;

    std::string _command;
    std::vector<std::string> _synopsis;
    std::string _about;
    std::string _exits;
    std::vector<Option> _options;
    std::vector<Operand> _operands;
};

} // namespace plexa
