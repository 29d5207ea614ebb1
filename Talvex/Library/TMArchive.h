#pragma once

#include <Talvex/TalvexExport.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

/// The archived form of template-model objects on the pasteboard: one flat
/// JSON object of strings, numbers and truth values. Reading takes outside
/// input: it is bounded (kMaxBytes, no nesting) and keeps only members of
/// the three kinds; the readers ask for the keys they know.
class QV_EXPORT TMArchive {
public:
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    void setString(const std::string& key, const std::string& value);
    void setNumber(const std::string& key, double value);
    void setBool(const std::string& key, bool value);
    /// The JSON text.
    std::string text() const;

    /// Reads an archive; false for anything that is not one flat object
    /// within the bounds.
    bool read(std::string_view data);
    std::string string(const std::string& key) const;
    std::optional<double> number(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    bool boolean(const std::string& key) const;

private:
    struct Value {
        enum class Kind { String, Number, Bool } kind = Kind::String;
        std::string text;
        double number = 0;
        bool truth = false;
    };
    std::map<std::string, Value> _values;
};
