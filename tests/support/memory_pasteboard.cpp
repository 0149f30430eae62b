/*
 * Simulates a clipboard with one Offer and a change counter. Copies by the other program replace
 * the whole Offer, while this program's own writes fill it one representation at a time.
 * readOffer() builds its result through the same types() and read calls that are open to callers,
 * so the read counters cover both routes. Nothing here locks, so calls must not overlap across
 * threads.
 */
#include "support/memory_pasteboard.h"

#include <algorithm>
#include <type_traits>

namespace wf {

const char* MemoryPasteboard::typeName(PasteboardType type)
{
    switch (type) {
    case PasteboardType::string:
        return "text/plain;charset=utf-8";
    case PasteboardType::url:
        return "text/x-moz-url";
    case PasteboardType::fileURL:
        return "text/uri-list";
    case PasteboardType::png:
        return "image/png";
    case PasteboardType::tiff:
        return "image/tiff";
    case PasteboardType::rtf:
        return "text/rtf";
    case PasteboardType::pdf:
        return "application/pdf";
    }
    return "";
}

void MemoryPasteboard::copyFromOtherApp(Offer offer)
{
    m_offer = std::move(offer);
    ++m_changeCount;
    // The counter has already advanced, so the pushed offer carries the new change count.
    if (m_announces)
        offered.emit(readOffer());
}

std::shared_ptr<const PasteboardOffer> MemoryPasteboard::readOffer()
{
    auto offer = std::make_shared<PasteboardOffer>();
    offer->changeCount = m_changeCount;
    const TimePoint now = m_clock ? m_clock->now() : std::chrono::system_clock::now();
    // While the policy forbids reading, the result holds only the change count, and neither read
    // counter moves.
    if (!m_policy.readsAt(now))
        return offer;
    offer->types = types();
    // A listed marker type ends the read here: the type list is returned, but no data is read or
    // counted.
    if (offer->lists(m_policy.markerTypes))
        return offer;
    // Swaps a value over the limit for an empty optional and keeps the largest rejected size. With
    // maxBytes 10, a 12-byte string and a 30-byte png are both dropped and 30 is recorded; a value
    // of exactly 10 bytes passes. Both returns must have the same type, hence the remove_cvref_t.
    const auto within = [&](const auto& value) {
        if (value && value->size() > m_policy.maxBytes) {
            offer->oversizedBytes = std::max(offer->oversizedBytes, value->size());
            return std::remove_cvref_t<decltype(value)> {};
        }
        return value;
    };
    for (const auto type : m_policy.wanted) {
        switch (type) {
        case PasteboardType::fileURL:
            // The file list does not go through `within`, so maxBytes does not limit it.
            offer->files = readFileURLs();
            break;
        case PasteboardType::string:
            offer->string = within(readString(type));
            break;
        case PasteboardType::url:
            offer->url = within(readString(type));
            break;
        case PasteboardType::png:
            offer->png = within(readData(type));
            break;
        case PasteboardType::tiff:
            offer->tiff = within(readData(type));
            break;
        case PasteboardType::rtf:
            offer->rtf = within(readData(type));
            break;
        case PasteboardType::pdf:
            offer->pdf = within(readData(type));
            break;
        }
    }
    return offer;
}

void MemoryPasteboard::ownerQuits()
{
    m_offer = {};
    if (m_keeps)
        abandoned.emit();
}

void MemoryPasteboard::copyTextFromOtherApp(std::string text)
{
    copyFromOtherApp(Offer { .string = std::move(text) });
}

void MemoryPasteboard::resetReadCounts()
{
    m_dataReads = 0;
    m_typesReads = 0;
}

std::vector<std::string> MemoryPasteboard::types() const
{
    ++m_typesReads;
    std::vector<std::string> result;
    const auto add = [&](bool present, PasteboardType type) {
        if (present)
            result.emplace_back(typeName(type));
    };
    // Presence alone decides the listing, so an empty string or file list is still listed,
    // although readFileURLs() returns nullopt for an empty list.
    add(m_offer.files.has_value(), PasteboardType::fileURL);
    add(m_offer.png.has_value(), PasteboardType::png);
    add(m_offer.tiff.has_value(), PasteboardType::tiff);
    add(m_offer.url.has_value(), PasteboardType::url);
    add(m_offer.rtf.has_value(), PasteboardType::rtf);
    add(m_offer.string.has_value(), PasteboardType::string);
    add(m_offer.pdf.has_value(), PasteboardType::pdf);
    result.insert(result.end(), m_offer.extraTypes.begin(), m_offer.extraTypes.end());
    return result;
}

std::optional<std::vector<std::string>> MemoryPasteboard::readFileURLs()
{
    ++m_dataReads;
    if (!m_offer.files || m_offer.files->empty())
        return std::nullopt;
    return m_offer.files;
}

// Gives readData() and writeData() one shared mapping from type to field. Text and file types have
// no Bytes field and yield null, which reads as nullopt and makes a write return without advancing
// the change count.
std::optional<Bytes>* MemoryPasteboard::dataSlot(PasteboardType type)
{
    switch (type) {
    case PasteboardType::png:
        return &m_offer.png;
    case PasteboardType::tiff:
        return &m_offer.tiff;
    case PasteboardType::rtf:
        return &m_offer.rtf;
    case PasteboardType::pdf:
        return &m_offer.pdf;
    case PasteboardType::string:
    case PasteboardType::url:
    case PasteboardType::fileURL:
        break;
    }
    return nullptr;
}

std::optional<Bytes> MemoryPasteboard::readData(PasteboardType type)
{
    // Counted before the lookup, so a read that finds nothing still counts.
    ++m_dataReads;
    const auto* slot = dataSlot(type);
    return slot ? *slot : std::nullopt;
}

std::optional<std::string> MemoryPasteboard::readString(PasteboardType type)
{
    ++m_dataReads;
    if (type == PasteboardType::string)
        return m_offer.string;
    if (type == PasteboardType::url)
        return m_offer.url;
    return std::nullopt;
}

void MemoryPasteboard::clearContents()
{
    m_offer = {};
    ++m_changeCount;
}

// Sets one representation and leaves the others, so replacing the contents takes clearContents()
// first. Each step counts: a clear, a string and a png advance the change count by 3.
void MemoryPasteboard::writeString(const std::string& text, PasteboardType type)
{
    if (type == PasteboardType::string)
        m_offer.string = text;
    else if (type == PasteboardType::url)
        m_offer.url = text;
    else
        return;
    ++m_changeCount;
}

void MemoryPasteboard::writeData(const Bytes& data, PasteboardType type)
{
    auto* slot = dataSlot(type);
    if (!slot)
        return;
    *slot = data;
    ++m_changeCount;
}

void MemoryPasteboard::writeFileURLs(const std::vector<std::string>& paths)
{
    m_offer.files = paths;
    ++m_changeCount;
}

} // namespace wf
