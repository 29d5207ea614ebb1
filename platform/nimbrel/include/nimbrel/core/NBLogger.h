#pragma once

#include <nimbrel/NimbrelExport.h>

#include <functional>
#include <map>
#include <mutex>
#include <string>

/// The graph library's log: named topics with levels (0 off, 1 on,
/// 2 verbose), an indent level for nested output, and a sink (standard error
/// unless set).
class NB_EXPORT NBLogger {
public:
    using Sink = std::function<void(const std::string&)>;

    NBLogger();
    void setLevel(const char* topic, int level);
    int getLevel(const char* topic) const;
    void setSink(Sink sink);
    void indent(int by);
    int getIndent() const;
    /// Writes `line` (indented, ending in a newline) when `topic` is at `level` or above.
    void log(const char* topic, int level, const std::string& line);

private:
    mutable std::mutex _mutex;
    std::map<std::string, int> _levels;
    Sink _sink;
    int _indent = 0;
};
