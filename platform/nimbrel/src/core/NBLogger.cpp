/*
 * Filters lines by a per-topic level and writes those that pass, indented, to a sink or to stderr.
 * One lock guards levels, indent and sink, so a line is formatted and delivered before another
 * thread's line starts.
 */
#include <nimbrel/core/NBLogger.h>

#include <cstdio>

NBLogger::NBLogger() = default;

void NBLogger::setLevel(const char* topic, int level)
{
    std::lock_guard lock(_mutex);
    _levels[topic ? topic : ""] = level;
}

int NBLogger::getLevel(const char* topic) const
{
    std::lock_guard lock(_mutex);
    auto it = _levels.find(topic ? topic : "");
    return it == _levels.end() ? 0 : it->second;
}

void NBLogger::setSink(Sink sink)
{
    std::lock_guard lock(_mutex);
    _sink = std::move(sink);
}

void NBLogger::indent(int by)
{
    std::lock_guard lock(_mutex);
    _indent = _indent + by < 0 ? 0 : _indent + by;
}

int NBLogger::getIndent() const
{
    std::lock_guard lock(_mutex);
    return _indent;
}

void NBLogger::log(const char* topic, int level, const std::string& line)
{
    std::lock_guard lock(_mutex);
    auto it = _levels.find(topic ? topic : "");
    // A line needs a level of at least 1 and at most its topic's: with the topic at 1, a level 2
    // line is dropped, as is one of a topic never set.
    if (it == _levels.end() || it->second < level || level <= 0)
        return;
    std::string text(static_cast<std::size_t>(_indent) * 2, ' ');
    text += line;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    if (_sink)
        _sink(text);
    else
        std::fputs(text.c_str(), stderr);
}
