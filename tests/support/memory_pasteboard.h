#pragma once

#include "core/history/pasteboard.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wf {

// A clipboard held in memory, faithful to the Pasteboard contract: the change count advances on
// every write, own or "another program's", and reading it or the type list reads no data. Tests
// play the other program with `copyFromOtherApp` and can count the reads of clipboard data.
class MemoryPasteboard : public Pasteboard {
public:
    // What a program offers: any set of representations plus further type identifiers (marker
    // types such as kTransientType, or anything else a program may add). Build it with
    // designated initializers: { .string = "x", .rtf = bytes }.
    struct Offer {
        std::optional<std::string> string {};
        std::optional<std::string> url {};
        std::optional<std::vector<std::string>> files {};
        std::optional<Bytes> png {};
        std::optional<Bytes> tiff {};
        std::optional<Bytes> rtf {};
        std::optional<Bytes> pdf {};
        std::vector<std::string> extraTypes {};
        friend bool operator==(const Offer&, const Offer&) = default;
    };

    // The type identifier `types()` lists for a representation (the MIME type the X11 clipboard
    // uses for it).
    static const char* typeName(PasteboardType type);

    // Makes the clipboard announce changes: `announcesChanges()` is true and every
    // `copyFromOtherApp` pushes its offer through `offered` (synchronously, as a platform may).
    // Off by default, so users of the clipboard must poll as on a platform that announces
    // nothing.
    void setAnnouncesChanges(bool announces) { m_announces = announces; }
    bool announcesChanges() const override { return m_announces; }
    // Offers are read under the policy last set, as a platform reads them, each read counted.
    void setReadPolicy(ReadPolicy policy) override { m_policy = std::move(policy); }
    const ReadPolicy& readPolicy() const { return m_policy; }
    // The clock a timed pause of the policy is measured against (default: the system's).
    void setClock(const Clock& clock) { m_clock = &clock; }
    std::shared_ptr<const PasteboardOffer> readOffer() override;

    // Another program takes the clipboard with `offer`: replaces everything, advances the count.
    void copyFromOtherApp(Offer offer);
    // Shorthand for another program copying plain text.
    void copyTextFromOtherApp(std::string text);
    // The program that offered the clipboard quits: the offer is gone, the count stays, and
    // `abandoned` fires when this program keeps the clipboard.
    void ownerQuits();
    void setKeepsClipboard(bool keep) override { m_keeps = keep; }
    bool keepsClipboard() const { return m_keeps; }

    // What is on offer now, without counting as a read.
    const Offer& offer() const { return m_offer; }
    // Calls of readFileURLs, readData and readString since construction or the last reset.
    int dataReadCount() const { return m_dataReads; }
    // Calls of types() since construction or the last reset.
    int typesReadCount() const { return m_typesReads; }
    void resetReadCounts();

    std::int64_t changeCount() const override { return m_changeCount; }
    std::vector<std::string> types() const override;
    std::optional<std::vector<std::string>> readFileURLs() override;
    std::optional<Bytes> readData(PasteboardType type) override;
    std::optional<std::string> readString(PasteboardType type) override;
    void clearContents() override;
    void writeString(const std::string& text, PasteboardType type) override;
    void writeData(const Bytes& data, PasteboardType type) override;
    void writeFileURLs(const std::vector<std::string>& paths) override;

private:
    std::optional<Bytes>* dataSlot(PasteboardType type);

    Offer m_offer;
    std::int64_t m_changeCount = 0;
    bool m_announces = false;
    bool m_keeps = false;
    ReadPolicy m_policy;
    const Clock* m_clock = nullptr;
    int m_dataReads = 0;
    mutable int m_typesReads = 0;
};

} // namespace wf
