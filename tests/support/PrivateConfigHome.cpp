// Every test program runs with configuration and data folders of its own,
// made before main and removed at exit, so that no test reads or changes the
// preferences, presets or autosaves of the person running the suite, and no
// two test programs running side by side see each other's. Programs the
// tests start (plexa, plexa-fxhost) inherit the same folders.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace {

class PrivateConfigHome {
public:
    PrivateConfigHome()
    {
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        std::string pattern = ((error ? std::filesystem::path("/tmp") : temp) / "plexa-test-home-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            return;
        _root = pattern;
        _owner = ::getpid();
        std::filesystem::create_directories(_root / "config", error);
        std::filesystem::create_directories(_root / "data", error);
        ::setenv("XDG_CONFIG_HOME", (_root / "config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (_root / "data").c_str(), 1);
    }

    ~PrivateConfigHome()
    {
        // A child forked by a test that leaves through exit() must not take
        // the folders from under its parent.
        if (_root.empty() || ::getpid() != _owner)
            return;
        std::error_code ignored;
        std::filesystem::remove_all(_root, ignored);
    }

private:
    std::filesystem::path _root;
    pid_t _owner = 0;
};

const PrivateConfigHome privateConfigHome;

} // namespace
