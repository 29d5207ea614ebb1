#pragma once

// The folders that receive what a subcommand writes: made when missing, as
// render and file tools do, so that an output name may point into folders
// that do not exist yet.

#include <string>

namespace plexa {

/// Makes the folders of output paths.
class OutputFolder {
public:
    /// Makes folder and every missing parent (0777 less the umask). Empty
    /// when they exist or were made; else why not, naming the component
    /// that failed (a file in the way, no permission).
    static std::string make(const std::string& folder);

    /// For a subcommand about to write the file at path: makes the folder
    /// that will hold it. On failure prints "plexa: PATH: cannot make its
    /// folder: REASON" and answers false (the subcommand exits 4).
    static bool prepareFor(const std::string& path);

    /// For a subcommand that writes into the folder it is given: makes it
    /// as prepareFor makes a file's folder.
    static bool prepare(const std::string& folder);

    /// The path made absolute against the working folder, without "." and
    /// ".." components: the name a project is saved under, so that its
    /// footage can be written with its location relative to the project
    /// (which a relative name would not allow) as well as the absolute one.
    static std::string absolute(const std::string& path);
};

} // namespace plexa
