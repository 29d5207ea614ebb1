#pragma once

#include <paramlink/ParamlinkExport.h>

#include <kernwell/KWSerializer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

/// The curve editor's saved curve sets of a scene: the "curvesets" element
/// (tag 600) of the project file with its "selected" attribute (code 1).
///
/// The curve editor fills the list when a project is saved and reads it when
/// one is opened. Until the editor reads the sets itself, the list keeps the
/// children of the element it read exactly as they were (names, attributes,
/// text and nested children) and writes them back unchanged, so that a
/// project passing through the engine keeps its curve sets.
///
/// Main thread only, like the scene that holds it.
class PL_EXPORT QVCurveSetListSerializer : public KWSerializer {
public:
    static constexpr std::uint32_t kCurveSetsElement = 600;
    static constexpr std::uint32_t kSelectedAttribute = 1;

    /// One element kept from a file, with its nested children.
    struct Element {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::string text;
        std::vector<Element> children;

        bool operator==(const Element& other) const = default;
    };

    QVCurveSetListSerializer();
    QVCurveSetListSerializer(const QVCurveSetListSerializer& other);
    QVCurveSetListSerializer& operator=(const QVCurveSetListSerializer& other);
    ~QVCurveSetListSerializer() override;

    /// The number of the selected curve set (0: none).
    std::uint32_t getSelectedCurveSet() const { return _selected; }
    void setSelectedCurveSet(std::uint32_t selected) { _selected = selected; }

    /// The kept children of the element, in file order.
    const std::vector<Element>& getElements() const { return _elements; }
    void setElements(std::vector<Element> elements) { _elements = std::move(elements); }
    bool empty() const { return _elements.empty(); }
    /// Forgets the kept content and the selection.
    void clear();

    /// Starts "curvesets" with its "selected" attribute.
    void writeHeader(KWSerializerWriteStream& stream, bool flag) override;
    /// The kept children, unchanged.
    void writeBody(KWSerializerWriteStream& stream, bool flag1, bool flag2, bool flag3) override;
    /// Names no factory.
    void markFactoriesForSerialization(KWSerializerWriteStream& stream, bool flag) override;
    /// Forgets the kept children (the selection is set by the reader of the
    /// element, from its attribute).
    bool parseBegin(KWSerializerReadStream& stream) override;
    bool parseEnd(KWSerializerReadStream& stream) override;
    /// Keeps the child and everything below it.
    bool parseElement(KWSerializerReadStream& stream, KWStreamElement& element) override;

private:
    class Capture;

    /// Hands the current element's children to a new capture into `into`.
    void captureChildren(KWSerializerReadStream& stream, std::vector<Element>& into);

    std::uint32_t _selected = 0;
    std::vector<Element> _elements;
    // The readers of nested children during a reading (the stream does not
    // own its handlers); released at the next reading or with the list.
    std::vector<std::unique_ptr<Capture>> _captures;
};
