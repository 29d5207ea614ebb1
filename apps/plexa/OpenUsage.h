/*
 * Holds the option and sheet names as constant tables and prints them as one help text. printUsage
 * writes the fixed synopsis first, then lays out each option row in two columns, then wraps the
 * sheet names into lines. The text follows the order of the tables, so a new row or sheet appears
 * without a change to the printing code.
 */
#pragma once

// The usage of plexa open: one table of its options and sheets, printed by
// plexa open --help and by the window program it starts, which parses them.

#include <cstdio>
#include <cstring>
#include <string>

namespace plexa::open {

/// The sheets --sheet shows, by name.
inline constexpr const char* kSheets[] = {"render-quality",   "preset",           "recording-options",
                                          "bake",             "restore",          "convert-effect",
                                          "convert-title",    "convert-transition", "save-as-template",
                                          "convert-to-bezier", "find"};

// Both members point at string literals, which lets the whole table be a compile-time constant.
struct OptionRow {
    // At most 23 characters keep a blank before the help text; "--expose objects|layers" is
    // exactly that long.
    const char* name;     // "--size WxH"
    // Breaks are set by hand, since printUsage splits at '\n' but does not wrap long lines.
    const char* help;     // lines joined by '\n'
};

/// Every option the window program takes, in the order of the usage.
inline constexpr OptionRow kOptions[] = {
    {"--size WxH", "the window's content size (64 to 16384 each; default 1280x800)"},
    {"--frame N", "the frame shown first"},
    {"--select ID|NAME", "selects the object at start (repeatable; an unknown one exits 2)"},
    {"--inspector TAB", "puts the inspector in front on that tab (properties, behaviors,\nfilters or object)"},
    {"--pane PANE", "a text layer's object tab opens on that pane (format, style,\nlayout or generator)"},
    {"--hud", "shows the HUD (the floating inspector) over the window"},
    {"--show WORDS", "turns on canvas overlays, comma-separated: 3d-overlays, compass,\ninset, cameras, "
                     "out-of-gamut"},
    {"--camera NAME", "views the canvas through that camera"},
    {"--library CATEGORY", "shows the library on that category (e.g. Behaviors)"},
    {"--curve-editor", "shows the curve editor under the canvas"},
    {"--curve-set SET", "the curve editor's channels: all, animated, modified or current\n(implies --curve-editor)"},
    {"--mini-timeline", "shows the selected objects' bars under the canvas"},
    {"--screenshot PNG", "once the window has drawn, writes its picture to PNG and quits"},
    {"--overwrite", "replaces an existing PNG (or the --save file)"},
    {"--sheet NAME", "opens a sheet over the window (see below); with --screenshot the\nsheet's window is grabbed"},
    {"--expose objects|layers", "opens expose on the canvas once the window has drawn; with\n--screenshot the window "
                                "is grabbed once the tiles have flown in"},
    {"--events SCRIPT", "plays the input events of a script (see docs/cli.md) and quits"},
    {"--save OUT", "with --events: saves the project to OUT afterwards"},
    {"--play", "starts playback; with --screenshot the window is grabbed after the\nfirst pass"},
    {"--frames A-B", "with --play: the frames played"},
    {"--loop", "with --play: plays the range in a loop"},
    {"--ram-preview", "with --play: caches the range first, then plays it once through\nand reports the frames "
                      "shown as plexa play does"},
    {"--templates", "the template browser first (without FILE, when no project of the\nlast run reopens)"},
    {"-h, --help", "print this help"},
};

/// Prints the usage of plexa open to standard output.
inline void printUsage()
{
    // This text is the printf format itself, so a percent sign added to it has to be doubled. The
    // table rows are passed as arguments and need no such care.
    std::printf("Usage: plexa open FILE [options]\n"
                "       plexa open FILE --events SCRIPT [--save OUT [--overwrite]] [options]\n"
                "       plexa open FILE --play [--frames A-B] [--loop] [--ram-preview] [options]\n"
                "       plexa open FILE --expose objects|layers [--screenshot PNG [--overwrite]]\n"
                "       plexa open FILE --sheet NAME [--screenshot PNG [--overwrite]]\n"
                "       plexa open [--templates] [--size WxH] [--screenshot PNG [--overwrite]]\n"
                "\n"
                "Opens the project FILE in its window (the one subcommand that needs a display).\n"
                "Without FILE the projects open when the program last quit are reopened (the\n"
                "window shows the first that opens); when none opens, or with --templates, the\n"
                "template browser comes first: the chosen template, or a new blank project,\n"
                "then opens in the project window.\n"
                "\n"
                "Options:\n");
    // The column where help text starts: two blanks of indent and a name padded to 24 make 26, and
    // continuation lines are indented by the same 26 blanks.
    constexpr int column = 26;
    for (const OptionRow& row : kOptions) {
        std::string help = row.help;
        std::size_t start = 0;
        bool first = true;
        // Cuts the help at each '\n': "a\nb" gives "a" with end 1, then "b" from position 2, where
        // no further break is found and the loop ends. The comparison includes the size so that an
        // empty help still prints its option name.
        while (start <= help.size()) {
            const std::size_t end = help.find('\n', start);
            const std::string line = help.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (first)
                std::printf("  %-*s%s\n", column - 2, row.name, line.c_str());
            else
                std::printf("%*s%s\n", column, "", line.c_str());
            first = false;
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    std::printf("\nSheets (--sheet NAME):");
    // Starts above the limit of 78, so the first sheet goes onto a line of its own below the
    // heading.
    int width = 80;
    for (const char* sheet : kSheets) {
        const int length = static_cast<int>(std::strlen(sheet)) + 1;
        // Each name counts with the blank before it. The first line reaches 69 columns with
        // convert-effect; convert-title would add 14 and make 83, so it opens the next line.
        if (width + length > 78) {
            std::printf("\n ");
            // The blank printed after the line break is already one column.
            width = 1;
        }
        std::printf(" %s", sheet);
        width += length;
    }
    std::printf("\n(preset shows the default preset, or the first one)\n");
}

} // namespace plexa::open
