#pragma once

#include <Letterloom/LetterloomExport.h>

#include <Talvex/Behaviors/QVSimSystemMoToFoBehavior.h>

#include <cstdint>

/// The text framework's own kind of the motion-to-forces behaviour: the
/// simulation system's behaviour with its root channel hidden and kept out
/// of files, and copies numbered from the built-in behaviours' counter.
class TX_EXPORT TXTextMoToFoBehavior : public QVSimSystemMoToFoBehavior {
public:
    /// The copy flag that draws the copy's ID from the built-in counter.
    static constexpr std::uint32_t kCopyBuiltInID = 0x20;

    TXTextMoToFoBehavior(QVFactory* factory, const KWString& name, std::uint32_t objectID);
    /// The base copy; with kCopyBuiltInID the root channel takes the next
    /// built-in ID (the counter goes down by one).
    TXTextMoToFoBehavior(TXTextMoToFoBehavior& source, std::uint32_t copyFlags);
    ~TXTextMoToFoBehavior() override;

    QVBehavior& operator=(const QVBehavior& other) override;
};
