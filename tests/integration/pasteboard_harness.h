#pragma once

// The two pasteboards of the contract suite, each with "another application" to copy from and
// read back: MemoryPasteboard with its built-in stand-in, X11Pasteboard with real programs
// (wrenfold_test_copier owning the selection, xclip reading what this process offers).

#include "integration/desktop_support.h"
#include "platform/linux/x11_pasteboard.h"
#include "support/memory_pasteboard.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wf::test {

using Offer = MemoryPasteboard::Offer;

inline std::string joinLines(const std::vector<std::string>& lines)
{
    std::string out;
    for (const auto& line : lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

// One representation of an offer (the memory pasteboard's, or one a real pasteboard pushed) as
// text: the text, the bytes, or the paths one a line.
template <class AnyOffer>
std::optional<std::string> representationOf(const AnyOffer& offer, PasteboardType type)
{
    const auto bytes = [](const std::optional<Bytes>& data) -> std::optional<std::string> {
        return data ? std::optional<std::string>(std::string(data->begin(), data->end()))
                    : std::nullopt;
    };
    switch (type) {
    case PasteboardType::string:
        return offer.string;
    case PasteboardType::url:
        return offer.url;
    case PasteboardType::fileURL:
        return offer.files ? std::optional<std::string>(joinLines(*offer.files)) : std::nullopt;
    case PasteboardType::png:
        return bytes(offer.png);
    case PasteboardType::tiff:
        return bytes(offer.tiff);
    case PasteboardType::rtf:
        return bytes(offer.rtf);
    case PasteboardType::pdf:
        return bytes(offer.pdf);
    }
    return std::nullopt;
}

// Reads one representation back through the Pasteboard interface, as text.
inline std::optional<std::string> readBack(Pasteboard& pasteboard, PasteboardType type)
{
    switch (type) {
    case PasteboardType::string:
    case PasteboardType::url:
        return pasteboard.readString(type);
    case PasteboardType::fileURL:
        if (auto files = pasteboard.readFileURLs())
            return joinLines(*files);
        return std::nullopt;
    default:
        if (auto data = pasteboard.readData(type))
            return std::string(data->begin(), data->end());
        return std::nullopt;
    }
}

class MemoryHarness {
public:
    static std::optional<std::string> unavailable() { return std::nullopt; }

    Pasteboard& pasteboard() { return m_pasteboard; }
    void copyFromOtherApp(const Offer& offer) { m_pasteboard.copyFromOtherApp(offer); }
    // Reads of clipboard data (type list included) since the last copy.
    int readsSeenByOwner() const
    {
        return m_pasteboard.dataReadCount() + m_pasteboard.typesReadCount();
    }
    void settle() { }
    // What another program receives for `type`: the text, the bytes, or the paths one a line.
    std::optional<std::string> readByOtherApp(PasteboardType type)
    {
        return representationOf(m_pasteboard.offer(), type);
    }

private:
    MemoryPasteboard m_pasteboard;
};

class X11Harness {
public:
    static std::optional<std::string> unavailable()
    {
        std::string why;
        if (!desktopApp(&why))
            return why;
        if (QStandardPaths::findExecutable("xclip").isEmpty())
            return std::string("xclip is not installed");
        return std::nullopt;
    }

    X11Harness()
        : m_pasteboard(std::make_unique<X11Pasteboard>())
    { }
    ~X11Harness() { stopCopier(); }

    X11Pasteboard& pasteboard() { return *m_pasteboard; }

    // A copy by another program: wrenfold_test_copier takes the clipboard with these exact
    // targets (raw bytes); returns once the pasteboard has seen the change. `silence`:
    // "--silent" (the copier answers nothing) or "--silent-data" (lists targets, sends none).
    bool copyTargets(const std::vector<std::pair<std::string, std::string>>& targets,
        const char* silence = nullptr)
    {
        stopCopier();
        QStringList args;
        if (silence)
            args << silence;
        for (const auto& [target, bytes] : targets) {
            // Bytes go through a file: arguments cannot carry NUL bytes.
            const QString path = m_files.filePath(QString::number(m_fileSerial++));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly))
                return false;
            file.write(bytes.data(), qsizetype(bytes.size()));
            file.close();
            args << "--file" << QString::fromStdString(target) << path;
        }
        const auto before = m_pasteboard->changeCount();
        m_copier = std::make_unique<QProcess>();
        m_copier->setProcessChannelMode(QProcess::SeparateChannels);
        m_copier->start(QStringLiteral(WRENFOLD_TEST_COPIER), args);
        if (!waitUntil([&] { return m_copierOutput.contains("ready\n") || !copierRunning(); }))
            return false;
        return waitUntil([&] { return m_pasteboard->changeCount() != before; });
    }

    void copyFromOtherApp(const Offer& offer)
    {
        std::vector<std::pair<std::string, std::string>> targets;
        if (offer.string) {
            targets.emplace_back("UTF8_STRING", *offer.string);
            targets.emplace_back(mime::kTextUtf8, *offer.string);
        }
        std::string uriList;
        if (offer.url)
            uriList += *offer.url + "\r\n";
        if (offer.files) {
            for (const auto& path : *offer.files)
                uriList += x11mime::fileURI(path).toStdString() + "\r\n";
        }
        if (!uriList.empty())
            targets.emplace_back(mime::kUriList, uriList);
        auto bytes = [&](const char* target, const std::optional<Bytes>& data) {
            if (data)
                targets.emplace_back(target, std::string(data->begin(), data->end()));
        };
        bytes(mime::kPng, offer.png);
        bytes(mime::kTiff, offer.tiff);
        bytes(mime::kRtf, offer.rtf);
        bytes(mime::kPdf, offer.pdf);
        for (const auto& type : offer.extraTypes)
            targets.emplace_back(type, "1");
        EXPECT_TRUE(copyTargets(targets)) << "the copier did not take the clipboard";
    }

    // Conversion requests the copier has received since it took the clipboard.
    int readsSeenByOwner()
    {
        settle();
        return int(m_copierOutput.count("request "));
    }

    void settle() { test::settle(); }

    // The targets the copier was asked for since it took the clipboard, in order.
    std::vector<std::string> requestsSeenByOwner()
    {
        settle();
        drain();
        std::vector<std::string> out;
        for (const QByteArray& line : m_output.split('\n')) {
            if (line.startsWith("request "))
                out.push_back(line.mid(8).toStdString());
        }
        return out;
    }

    // xclip, as another program, asks this process for one target. The event loop keeps
    // running meanwhile: this process is the owner that has to answer.
    std::optional<std::string> readTarget(const std::string& target)
    {
        // Our writes go out as one offer when the writer is done or the event loop turns; the
        // other program starts within the test's turn, so the offer is finished first.
        m_pasteboard->finishWriting();
        // xclip prints nothing and succeeds for a target that is not offered: look it up first.
        if (target != "TARGETS") {
            const auto targets = readTarget("TARGETS");
            if (!targets
                || !QByteArray::fromStdString(*targets).split('\n').contains(
                    QByteArray::fromStdString(target)))
                return std::nullopt;
        }
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"),
            { "-o", "-selection", "clipboard", "-t", QString::fromStdString(target) });
        if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; })) {
            xclip.kill();
            xclip.waitForFinished();
            return std::nullopt;
        }
        if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
            return std::nullopt;
        return xclip.readAllStandardOutput().toStdString();
    }

    std::optional<std::string> readByOtherApp(PasteboardType type)
    {
        switch (type) {
        case PasteboardType::string:
            return readTarget("UTF8_STRING");
        case PasteboardType::url:
            if (auto list = readTarget(mime::kUriList))
                return x11mime::webURLFromList(QString::fromStdString(*list));
            return std::nullopt;
        case PasteboardType::fileURL:
            if (auto list = readTarget(mime::kUriList)) {
                auto paths = x11mime::filePathsFromUriList(QByteArray::fromStdString(*list));
                if (!paths.empty())
                    return joinLines(paths);
            }
            return std::nullopt;
        case PasteboardType::png:
            return readTarget(mime::kPng);
        case PasteboardType::tiff:
            return readTarget(mime::kTiff);
        case PasteboardType::rtf:
            return readTarget(mime::kRtf);
        case PasteboardType::pdf:
            return readTarget(mime::kPdf);
        }
        return std::nullopt;
    }

    void stopCopier()
    {
        if (!m_copier)
            return;
        if (copierRunning()) {
            m_copier->terminate();
            if (!m_copier->waitForFinished(3000)) {
                m_copier->kill();
                m_copier->waitForFinished(3000);
            }
        }
        m_copier.reset();
        m_copierOutput.clear();
        // The owner's exit empties the clipboard, which is a change of its own: let it arrive
        // now rather than in the middle of the next test.
        settle();
    }

private:
    bool copierRunning() const { return m_copier && m_copier->state() != QProcess::NotRunning; }

    // Pulls the copier's output in as it comes (called from the wait loops via readsSeenByOwner
    // and the ready check).
    struct Output {
        X11Harness* owner;
        bool contains(const char* text)
        {
            owner->drain();
            return owner->m_output.contains(text);
        }
        qsizetype count(const char* text)
        {
            owner->drain();
            return owner->m_output.count(text);
        }
        void clear() { owner->m_output.clear(); }
    };
    void drain()
    {
        if (m_copier)
            m_output += m_copier->readAllStandardOutput();
    }

    QTemporaryDir m_files;
    int m_fileSerial = 0;
    std::unique_ptr<X11Pasteboard> m_pasteboard;
    std::unique_ptr<QProcess> m_copier;
    QByteArray m_output;
    Output m_copierOutput { this };
};

} // namespace wf::test
