#include <Talvex/Application/QVColorArchiving.h>

namespace {

KWColor qvColorOfValue(const rt::PropertyList& value, const KWColor& defaultColor, std::string* error)
{
    if (error)
        error->clear();
    if (value.isNull())
        return defaultColor;
    if (!value.isData()) {
        if (error)
            *error = "the value is not archived data";
        return defaultColor;
    }
    return QV_colorWithArchiveData(&value.data(), defaultColor, error);
}

} // namespace

KWColor QV_colorWithArchiveData(const rt::PropertyList::Data* data, const KWColor& defaultColor, std::string* error)
{
    if (error)
        error->clear();
    if (!data || data->empty())
        return defaultColor;
    KWColor color;
    if (!rt::UserDefaults::unarchiveColor(*data, color)) {
        if (error)
            *error = "the data does not hold an archived colour";
        return defaultColor;
    }
    return color;
}

std::optional<rt::PropertyList::Data> QV_archiveData(const KWColor& color)
{
    return rt::UserDefaults::archiveColor(color);
}

KWColor QV_NSColorForKey(const rt::UserDefaults& defaults, const std::string& key, const KWColor& defaultColor,
                         std::string* error)
{
    return qvColorOfValue(defaults.objectForKey(key), defaultColor, error);
}

KWColor QV_NSColorForKey(const rt::PropertyList::Dictionary& dictionary, const std::string& key,
                         const KWColor& defaultColor, std::string* error)
{
    const auto found = dictionary.find(key);
    return qvColorOfValue(found == dictionary.end() ? rt::PropertyList() : found->second, defaultColor, error);
}

void QV_setNSColor(rt::UserDefaults& defaults, const KWColor* color, const std::string& key)
{
    std::optional<rt::PropertyList::Data> data = color ? QV_archiveData(*color) : std::nullopt;
    if (data)
        defaults.setObject(key, rt::PropertyList(std::move(*data)));
    else
        defaults.removeObject(key);
}

void QV_setNSColor(rt::PropertyList::Dictionary& dictionary, const KWColor* color, const std::string& key)
{
    std::optional<rt::PropertyList::Data> data = color ? QV_archiveData(*color) : std::nullopt;
    if (data)
        dictionary[key] = rt::PropertyList(std::move(*data));
    else
        dictionary.erase(key);
}
