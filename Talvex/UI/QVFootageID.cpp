/*
 * Sorts footage rows by one or more columns. valueForKey turns a row's column into a number, a
 * text or no value, compare ranks two such values under one descriptor, and sort goes through the
 * descriptors in order until one tells two rows apart. A row ID carries no column data: apart from
 * "Preview", values are fetched through its controller by node ID.
 */
#include <Talvex/UI/QVFootageID.h>

#include <Talvex/UI/QVFootageListModule.h>
#include <Talvex/UI/QVFootageNodeWrapper.h>

#include <kernwell/KWString.h>

#include <algorithm>
#include <cstdio>

namespace {

// Seventeen significant digits keep different doubles different as text; 0.1 becomes
// 0.10000000000000001.
std::string numberText(double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    return buffer;
}

} // namespace

int QVFootageSortDescriptor::compare(const QVFootageSortValue& a, const QVFootageSortValue& b) const
{
    int order = 0;
    using Kind = QVFootageSortValue::Kind;
    // A missing value ranks below any present one: against 5 the result is 0 - 1 = -1. Ascending
    // order thus puts it first and descending order last; two missing values tie.
    if (a.kind == Kind::none || b.kind == Kind::none) {
        order = (a.kind == Kind::none ? 0 : 1) - (b.kind == Kind::none ? 0 : 1);
    } else if (a.kind == Kind::number && b.kind == Kind::number) {
        order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
    } else {
        // Unless both are numbers, the values are compared as text, so the number 10 comes before
        // the text "9".
        const std::string ta = a.kind == Kind::text ? a.text : numberText(a.number);
        const std::string tb = b.kind == Kind::text ? b.text : numberText(b.number);
        const KWString sa(ta.c_str()), sb(tb.c_str());
        order = caseInsensitive ? sa.compareCaseInsensitive(sb) : sa.compare(sb);
        order = order < 0 ? -1 : (order > 0 ? 1 : 0);
    }
    return ascending ? order : -order;
}

QVFootageSortValue QVFootageID::valueForKey(const std::string& key) const
{
    // Answered before the controller is checked, since the ID alone is enough.
    if (key == "Preview")
        return QVFootageSortValue::ofNumber(_nodeID);
    if (!_controller || !QVFootageListModule::isColumnIdentifier(key))
        return {};
    std::shared_ptr<QVFootageNodeWrapper> row = _controller->wrapObjectID(_nodeID);
    if (!row || !row->footage())
        return {};
    // An absent date becomes no value instead of zero, so it ranks with the other missing values.
    auto date = [](const std::optional<double>& d) {
        return d ? QVFootageSortValue::ofNumber(*d) : QVFootageSortValue();
    };
    if (key == "Name")
        return QVFootageSortValue::ofText(row->nodeName());
    if (key == "Type")
        return QVFootageSortValue::ofText(row->footageType());
    if (key == "InUse")
        return QVFootageSortValue::ofText(row->isInUse());
    // Sorted as a number, so 9 comes before 10, which text order would reverse.
    if (key == "Duration")
        return QVFootageSortValue::ofNumber(row->durationToCompare());
    if (key == "FrameSize")
        return QVFootageSortValue::ofText(row->frameSize());
    if (key == "Encodra")
        return QVFootageSortValue::ofText(row->encodra());
    if (key == "Depth")
        return QVFootageSortValue::ofText(row->frameDepth());
    if (key == "FrameRate")
        return QVFootageSortValue::ofNumber(row->frameRateToCompare());
    if (key == "DataRate")
        return QVFootageSortValue::ofNumber(row->dataRateToCompare());
    if (key == "AudioRate")
        return QVFootageSortValue::ofNumber(row->audioRateToCompare());
    if (key == "AudioFormat")
        return QVFootageSortValue::ofText(row->audioFormat());
    if (key == "FileSize")
        return QVFootageSortValue::ofNumber(static_cast<double>(row->fileTotalSizeToCompare()));
    if (key == "FileCreated")
        return date(row->fileCreatedToCompare());
    if (key == "FileModified")
        return date(row->fileModifiedToCompare());
    return {};
}

void QVFootageID::sort(std::vector<QVFootageID>& rows, const std::vector<QVFootageSortDescriptor>& descriptors)
{
    if (descriptors.empty() || rows.size() < 2)
        return;
    // Each row's values are read once, not once per comparison.
    struct Keyed {
        QVFootageID id;
        // Parallel to the descriptors: values[i] was read with the key of descriptors[i], and the
        // comparison relies on that.
        std::vector<QVFootageSortValue> values;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(rows.size());
    for (const QVFootageID& row : rows) {
        Keyed k{row, {}};
        for (const QVFootageSortDescriptor& d : descriptors)
            k.values.push_back(row.valueForKey(d.key));
        keyed.push_back(std::move(k));
    }
    // The stable sort leaves rows that tie on every descriptor in their previous order. With
    // "Type" then "Name", two rows of equal type are decided by name.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        for (std::size_t i = 0; i < descriptors.size(); ++i) {
            int order = descriptors[i].compare(a.values[i], b.values[i]);
            if (order != 0)
                return order < 0;
        }
        // Ties must give false, as the sort requires a strict ordering.
        return false;
    });
    for (std::size_t i = 0; i < rows.size(); ++i)
        rows[i] = keyed[i].id;
}
