// Real OCR on images drawn here with Qt (offscreen, no display needed), in children that are the
// built application in its recognition mode, and children that crash, hang or talk nonsense.

#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "platform/linux/qt_image_codec.h"
#include "platform/linux/tesseract_text_recognizer.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/temporary_directory.h"

#include <QBuffer>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace wf;

namespace {

// Created on first use and never deleted. An application that already exists is reused with
// whatever platform it has; otherwise the offscreen one needs no display. Qt keeps references to
// argc and argv, so both are static and outlive the call.
QGuiApplication* application()
{
    static int argc = 3;
    static char name[] = "wrenfold-test";
    static char option[] = "-platform";
    static char platform[] = "offscreen";
    static char* argv[] = { name, option, platform, nullptr };
    static QGuiApplication* app = QGuiApplication::instance()
        ? static_cast<QGuiApplication*>(QGuiApplication::instance())
        : new QGuiApplication(argc, argv);
    return app;
}

Bytes png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return Bytes(bytes.begin(), bytes.end());
}

// Black text lines on `background`, as a screenshot of a text would look.
Bytes drawText(const std::vector<QString>& lines, int pixelSize = 24, QColor background = Qt::white,
    QImage::Format format = QImage::Format_RGB32)
{
    // Fonts need a QGuiApplication, so it must exist before the QFont below.
    application();
    QFont font("DejaVu Sans");
    font.setPixelSize(pixelSize);
    const int lineHeight = pixelSize * 2;
    // The width is fixed at 40 times the font size, and the height grows with the lines. Two lines
    // at 24 pixels give 960 × 144: 48 for each line plus 48 of margin. No lines at all still give
    // a blank 960 × 48 image.
    QImage image(
        pixelSize * 40, lineHeight * static_cast<int>(lines.size()) + pixelSize * 2, format);
    image.fill(background);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    // drawText takes the baseline, not the top of the text. At 24 pixels the first baseline is at
    // 48 and the second at 96.
    int y = pixelSize + pixelSize;
    for (const auto& line : lines) {
        painter.drawText(pixelSize, y, line);
        y += lineHeight;
    }
    painter.end();
    return png(image);
}

// The application itself as the recognition child.
TesseractTextRecognizer::Command applicationChild()
{
    return { WRENFOLD_BINARY, std::string(TesseractTextRecognizer::kChildArgument) };
}

// A child that is a shell script instead; the languages and data path come as $1 and $2.
TesseractTextRecognizer::Command script(const std::string& body)
{
    // With sh -c, the word after the script becomes $0. "child" fills that place, so arguments
    // appended later start at $1. Scripts that hang use exec, so sleep replaces the shell and
    // ending the child leaves no separate sleep behind.
    return { "/bin/sh", "-c", body, "child" };
}

bool hasEnglish()
{
    const auto installed = TesseractTextRecognizer::installedLanguages();
    return std::find(installed.begin(), installed.end(), "eng") != installed.end();
}

class TesseractTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!hasEnglish())
            GTEST_SKIP() << "Tesseract's English data is not installed (scripts/setup)";
    }

    // Recognises `image` and waits, turning the main queue, until the completion has run.
    std::optional<std::string> recognize(TextRecognizing& recognizer, const Bytes& image)
    {
        bool done = false;
        std::optional<std::string> result;
        std::thread::id ranOn;
        recognizer.recognize(image, [&](std::optional<std::string> text) {
            done = true;
            ranOn = std::this_thread::get_id();
            result = std::move(text);
        });
        // The result comes through the main queue, never from inside the call.
        EXPECT_FALSE(done);
        // Far longer than the child timeouts the tests set (800 ms at most here), so a hanging
        // child is given up by the recognizer before this limit is reached.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // Completions run inside this call, on the test's own thread, which is what the
            // comparison with ranOn checks.
            queue.runUntilIdle();
        }
        EXPECT_TRUE(done) << "no result within two minutes";
        EXPECT_EQ(ranOn, std::this_thread::get_id());
        return result;
    }

    // A fixture member, so it outlives the recognizers, which are locals of the test bodies and
    // hold on to it.
    ManualMainQueue queue;
};

} // namespace

TEST_F(TesseractTest, ReadsTheLinesOfADrawnTextInOrder)
{
    TesseractTextRecognizer recognizer(queue, "eng", {}, applicationChild());
    EXPECT_EQ(recognize(recognizer, drawText({ "Invoice number 4711", "Paid on Monday" })),
        "Invoice number 4711\nPaid on Monday");
}

TEST_F(TesseractTest, ReadsTextOnATransparentBackground)
{
    // Screenshots of windows with transparency: the empty pixels are transparent black.
    TesseractTextRecognizer recognizer(queue, "eng", {}, applicationChild());
    // The text is black too: if the alpha were simply dropped, it would be black on black and
    // nothing could be read.
    EXPECT_EQ(recognize(recognizer,
                  drawText({ "Transparent Label" }, 24, Qt::transparent, QImage::Format_ARGB32)),
        "Transparent Label");
}

TEST_F(TesseractTest, GivesNothingForImagesWithoutTextAndForDataThatIsNoImage)
{
    TesseractTextRecognizer recognizer(queue, "eng", {}, applicationChild());
    // No text means a valid but blank image, while the next two inputs are not decodable at all: a
    // broken PNG signature and no bytes.
    EXPECT_EQ(recognize(recognizer, drawText({})), std::nullopt);
    EXPECT_EQ(recognize(recognizer, Bytes { 0x89, 'P', 'N', 'G', 1, 2, 3 }), std::nullopt);
    EXPECT_EQ(recognize(recognizer, Bytes {}), std::nullopt);
}

TEST_F(TesseractTest, MissingLanguageDataGivesNothing)
{
    TesseractTextRecognizer recognizer(queue, "xyz", {}, applicationChild());
    EXPECT_EQ(recognize(recognizer, drawText({ "Hello" })), std::nullopt);
}

TEST_F(TesseractTest, ResultsStillQueuedWhenTheRecognizerGoesAwayNeverArrive)
{
    // Declared outside the inner scope because the completions refer to it and the queue is run
    // after the recognizer is gone.
    int delivered = 0;
    {
        TesseractTextRecognizer recognizer(queue, "eng", {}, applicationChild());
        for (int i = 0; i < 3; ++i)
            recognizer.recognize(drawText({ "Gone" }), [&](auto) { ++delivered; });
        // Gives the work time to get under way, so the destructor meets requests in progress and
        // not just ones waiting to start.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    queue.runUntilIdle();
    EXPECT_EQ(delivered, 0);
}

TEST_F(TesseractTest, AChildThatCrashesHangsOrTalksNonsenseCostsThatImageItsTextOnly)
{
    // A readable text, so a missing result can only come from the child's behaviour.
    const Bytes text = drawText({ "Second Chance" });
    // The printf escapes are octal bytes, a length in little-endian order. The first is
    // 2147483647; the second promises 16 bytes, but only the three of "abc" follow before the
    // child goes quiet.
    const std::pair<const char*, TesseractTextRecognizer::Command> children[] = {
        { "crashes", script("kill -SEGV $$") },
        { "hangs", script("exec sleep 600") },
        { "answers a length beyond reason",
            script("printf '\\377\\377\\377\\177'; exec sleep 600") },
        { "answers half", script("printf '\\020\\000\\000\\000abc'; exec sleep 600") },
        { "does not start", { "/nonexistent/wrenfold" } },
    };
    for (const auto& [name, child] : children) {
        SCOPED_TRACE(name);
        TesseractTextRecognizer recognizer(queue, "eng", {}, child, std::chrono::milliseconds(800));
        EXPECT_EQ(recognize(recognizer, text), std::nullopt);
        // The destructor ends a child that hangs; it never waits for it.
    }
}

TEST_F(TesseractTest, TheImageAfterACrashIsRecognisedByANewChild)
{
    // The first child crashes on its image; the script then finds its mark and becomes the real
    // child.
    const TemporaryDirectory folder;
    const std::string mark = (folder.path() / "crashed").string();
    // The mark is made before the kill: in the other order the shell would die first and every
    // later child would crash as well. The second run finds the mark and execs the application
    // with the same two arguments.
    TesseractTextRecognizer recognizer(queue, "eng", {},
        script("if [ -e '" + mark + "' ]; then exec '" WRENFOLD_BINARY "' "
            + std::string(TesseractTextRecognizer::kChildArgument) + " \"$1\" \"$2\"; fi; touch '"
            + mark + "'; kill -SEGV $$"));
    // The image that met the crash is given up, not tried again: it yields nothing even though the
    // next child could read it.
    EXPECT_EQ(recognize(recognizer, drawText({ "Lost Once" })), std::nullopt);
    EXPECT_EQ(recognize(recognizer, drawText({ "Found Again" })), "Found Again");
}

// Passes each image on to the real recognizer and counts the answers that came back.
class CountingRecognizer : public TextRecognizing {
public:
    explicit CountingRecognizer(TextRecognizing& real)
        : m_real(real)
    { }
    void recognize(const Bytes& png, Completion completion) override
    {
        // The count goes up before the completion runs. The callback holds this object by pointer,
        // so it must live until the pending answers have arrived.
        m_real.recognize(png, [this, completion = std::move(completion)](auto text) {
            ++answers;
            completion(std::move(text));
        });
    }
    int answers = 0;

private:
    TextRecognizing& m_real;
};

TEST_F(TesseractTest, AnImageWhoseChildHangsStaysRecordedWithoutText)
{
    TesseractTextRecognizer hanging(
        queue, "eng", {}, script("exec sleep 600"), std::chrono::milliseconds(500));
    // A result without text leaves nothing to see in the store, so the test needs this count to
    // know when recognition has ended.
    CountingRecognizer recognizer(hanging);
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings(defaults, notifications);
    MemoryPasteboard pasteboard;
    pasteboard.setClock(queue);
    QtImageCodec codec;
    ClipboardStore store(
        pasteboard, settings, codec, [] { return ClipboardStore::FrontApp {}; }, queue, queue,
        recognizer, nullptr);

    const Bytes image = drawText({ "Never Read" });
    pasteboard.copyFromOtherApp({ .png = image });
    store.poll();
    // The item is there right after the poll, before any answer from recognition.
    ASSERT_EQ(store.items().size(), 1u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (recognizer.answers == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        queue.runUntilIdle();
    }
    // Exactly one: the hanging child led to one empty answer.
    ASSERT_EQ(recognizer.answers, 1);
    ASSERT_EQ(store.items().size(), 1u);
    EXPECT_EQ(store.items()[0].content, ClipContent::image(image));
    EXPECT_TRUE(store.items()[0].thumbnail);
    EXPECT_EQ(store.items()[0].recognizedText, std::nullopt);
}

TEST(TesseractLanguages, InterfaceLanguageFirstThenEnglishAmongTheInstalled)
{
    const std::vector<std::string> all { "eng", "jpn", "chi_tra", "kor", "deu", "fra", "spa" };
    // English is added as a second language but not doubled: "en" gives "eng", not "eng+eng".
    // Region suffixes come with a hyphen or an underscore, and "pt", which has no data in the list
    // above, falls back to English alone.
    const std::pair<const char*, const char*> cases[] = {
        { "en", "eng" },
        { "en-GB", "eng" },
        { "ja", "jpn+eng" },
        { "zh-Hant", "chi_tra+eng" },
        { "zh_TW", "chi_tra+eng" },
        { "ko", "kor+eng" },
        { "de", "deu+eng" },
        { "fr-CA", "fra+eng" },
        { "es", "spa+eng" },
        { "pt", "eng" },
        { "", "eng" },
    };
    for (const auto& [language, expected] : cases)
        EXPECT_EQ(TesseractTextRecognizer::languagesFor(language, all), expected) << language;

    // Only installed languages are named: the preferred one is dropped when absent, English is not
    // added when absent, and with none installed the result is empty.
    EXPECT_EQ(TesseractTextRecognizer::languagesFor("ja", { "eng" }), "eng");
    EXPECT_EQ(TesseractTextRecognizer::languagesFor("ja", { "jpn" }), "jpn");
    EXPECT_EQ(TesseractTextRecognizer::languagesFor("de", {}), "");
}

TEST(TesseractLines, TrimmedNonEmptyLinesJoinedByLineFeedsAndCutAt5000Characters)
{
    // Entries that are blank after trimming vanish without leaving an empty line; if none remain,
    // the result is no text at all, not an empty string.
    EXPECT_EQ(TesseractTextRecognizer::joinLines({ "  first line \n", "\n", "second\n", "" }),
        "first line\nsecond");
    EXPECT_EQ(TesseractTextRecognizer::joinLines({ " \n", "" }), std::nullopt);
    EXPECT_EQ(TesseractTextRecognizer::joinLines({}), std::nullopt);

    // 6000 characters of which each is two code points (e + combining acute): the cut keeps
    // 5000 whole characters.
    std::string accented;
    for (int i = 0; i < 6000; ++i)
        accented += "e\u0301";
    const auto cut = TesseractTextRecognizer::joinLines({ accented });
    ASSERT_TRUE(cut);
    // In UTF-8 each character takes three bytes, one for the e and two for the accent, so 5000 of
    // them are 15000 bytes. A cut by bytes or code points would end earlier.
    EXPECT_EQ(*cut, accented.substr(0, 5000 * 3));

    // Joined, this would be 5001 characters: the line feed between lines counts towards the limit
    // and is not trimmed after the cut.
    const auto exact = TesseractTextRecognizer::joinLines({ std::string(4999, 'a'), "b" });
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->size(), 5000u); // 4999 + line feed: "b" is cut
    EXPECT_EQ(exact->back(), '\n');
}
