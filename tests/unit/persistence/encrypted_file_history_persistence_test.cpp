#include "core/config/log.h"
#include "core/history/clip_item.h"
#include "core/persistence/aes_gcm.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "support/fixed_key_provider.h"
#include "support/manual_main_queue.h"
#include "support/temporary_directory.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/stat.h>

using namespace wf;
using Json = nlohmann::json;
namespace fs = std::filesystem;

namespace {

StoredItem textRecord(std::string text, bool pinned = false, std::int64_t seq = 1)
{
    StoredItem item;
    item.kind = StoredItem::Kind::text;
    item.text = std::move(text);
    item.date = dateFromReferenceSeconds(740'000'000.5);
    item.pinned = pinned;
    item.createdSeq = seq;
    item.usedSeq = seq;
    return item;
}

ClipItem textEntry(std::string text, bool pinned = false)
{
    ClipItem item;
    item.id = Uuid::random();
    item.content = ClipContent::text(std::move(text));
    item.pinned = pinned;
    return item;
}

Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const fs::path& path, const Bytes& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(
        reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes sealed(const SymmetricKey& key, const std::string& plaintext)
{
    return AesGcm::seal(
        key, { reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size() })
        .value();
}

std::string opened(const SymmetricKey& key, const Bytes& file)
{
    const auto plaintext = AesGcm::open(key, file);
    return plaintext ? std::string(plaintext->begin(), plaintext->end()) : std::string();
}

std::vector<fs::path> filesIn(const fs::path& folder)
{
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class EncryptedFileHistoryPersistenceTest : public ::testing::Test {
protected:
    EncryptedFileHistoryPersistenceTest()
    {
        log::setSink([this](log::Level level, std::string_view message) {
            logged.emplace_back(level, std::string(message));
        });
    }
    ~EncryptedFileHistoryPersistenceTest() override { log::setSink({}); }

    TemporaryDirectory directory;
    fs::path folder = directory / "app.wrenfold.Wrenfold";
    fs::path file = folder / "history.bin";
    ManualMainQueue clock;
    FixedKeyProvider keys;
    EncryptedFileHistoryPersistence persistence { file, keys, clock };
    std::vector<std::pair<log::Level, std::string>> logged;
};

} // namespace

TEST_F(EncryptedFileHistoryPersistenceTest, SavesAndLoadsTheRecordsInOrder)
{
    std::vector<StoredItem> items { textRecord("first", true, 2), textRecord("second", false, 1) };
    items[1].kind = StoredItem::Kind::image;
    items[1].text.reset();
    items[1].data = Bytes { 0x89, 'P', 'N', 'G' };
    ASSERT_TRUE(persistence.save(items));
    EXPECT_EQ(persistence.load(), items);

    // A new instance (the next launch) reads the same file.
    EncryptedFileHistoryPersistence again(file, keys, clock);
    EXPECT_EQ(again.load(), items);
    EXPECT_TRUE(logged.empty());
}

TEST_F(EncryptedFileHistoryPersistenceTest, FileIsNonceCiphertextTagOfCompactJsonEnvelope)
{
    const std::vector<StoredItem> items { textRecord("hello") };
    ASSERT_TRUE(persistence.save(items));
    const Bytes bytes = readFile(file);

    const std::string expected
        = R"({"version":1,"items":[{"kind":"text","text":"hello","date":740000000.5,"pinned":false,"createdSeq":1,"usedSeq":1}]})";
    EXPECT_EQ(bytes.size(), 12 + expected.size() + 16);
    EXPECT_EQ(opened(keys.filledWith(0x42), bytes), expected);
    // Nothing of the plaintext shows in the file.
    const std::string raw(bytes.begin(), bytes.end());
    EXPECT_EQ(raw.find("hello"), std::string::npos);
    EXPECT_EQ(raw.find("version"), std::string::npos);
}

TEST_F(EncryptedFileHistoryPersistenceTest, EverySaveDrawsANewNonce)
{
    const std::vector<StoredItem> items { textRecord("same") };
    ASSERT_TRUE(persistence.save(items));
    const Bytes first = readFile(file);
    ASSERT_TRUE(persistence.save(items));
    const Bytes second = readFile(file);
    EXPECT_EQ(first.size(), second.size());
    EXPECT_NE(first, second);
    EXPECT_FALSE(std::equal(first.begin(), first.begin() + 12, second.begin()));
}

TEST_F(EncryptedFileHistoryPersistenceTest, FileIsOwnerReadWriteOnlyEvenWhenItWasWider)
{
    ASSERT_TRUE(persistence.save({ textRecord("a") }));
    struct stat info { };
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    chmod(file.c_str(), 0644);
    ASSERT_TRUE(persistence.save({ textRecord("b") }));
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(EncryptedFileHistoryPersistenceTest, NoFileLoadsNothingSilently)
{
    EXPECT_TRUE(persistence.load().empty());
    EXPECT_TRUE(logged.empty());
    // A later save creates the folders and moves nothing aside.
    ASSERT_TRUE(persistence.save({ textRecord("a") }));
    EXPECT_EQ(filesIn(folder), std::vector<fs::path> { "history.bin" });
}

TEST_F(EncryptedFileHistoryPersistenceTest, SaveFailsWithoutTouchingTheFileWhenTheKeyIsUnavailable)
{
    ASSERT_TRUE(persistence.save({ textRecord("kept") }));
    const Bytes before = readFile(file);

    keys.setFailure("keyring: the keyring holding the history key is locked");
    const auto result = persistence.save({ textRecord("new") });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "keyring: the keyring holding the history key is locked");
    EXPECT_EQ(readFile(file), before);
}

TEST_F(EncryptedFileHistoryPersistenceTest, SaveFailsWhenTheFolderCannotBeCreated)
{
    writeFile(directory / "blocker", { 1 });
    EncryptedFileHistoryPersistence blocked(directory / "blocker" / "history.bin", keys, clock);
    EXPECT_FALSE(blocked.save({ textRecord("a") }));
}

TEST_F(EncryptedFileHistoryPersistenceTest, WipeRemovesTheFileAndIgnoresAMissingOne)
{
    ASSERT_TRUE(persistence.save({ textRecord("a") }));
    persistence.wipe();
    EXPECT_FALSE(fs::exists(file));
    persistence.wipe();
    EXPECT_TRUE(persistence.load().empty());
}

// Every kind of file that does not open: load gives nothing, and the next save keeps the file
// aside instead of overwriting it (it may be the user's history under a key that comes back).
struct BadFile {
    const char* name;
    std::function<Bytes(const SymmetricKey& key)> make;
};

class UnreadableHistoryFile : public EncryptedFileHistoryPersistenceTest,
                              public ::testing::WithParamInterface<BadFile> { };

TEST_P(UnreadableHistoryFile, LoadsNothingAndIsKeptAsideBeforeTheNextSave)
{
    fs::create_directories(folder);
    const Bytes bad = GetParam().make(keys.filledWith(0x42));
    writeFile(file, bad);

    EXPECT_TRUE(persistence.load().empty());
    EXPECT_TRUE(logged.empty()); // loading reports nothing

    clock.setNow(TimePoint(std::chrono::seconds(1'717'243'506))); // 2024-06-01 12:05:06 UTC
    const std::vector<StoredItem> items { textRecord("after") };
    ASSERT_TRUE(persistence.save(items));

    const fs::path aside = folder / "history.bin.unreadable-20240601T120506Z";
    EXPECT_EQ(filesIn(folder), (std::vector<fs::path> { "history.bin", aside.filename() }));
    EXPECT_EQ(readFile(aside), bad);
    EXPECT_EQ(persistence.load(), items);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].first, log::Level::notice);
    EXPECT_NE(logged[0].second.find("history.bin.unreadable-20240601T120506Z"), std::string::npos);

    // Only once: the file now in place is this program's own.
    ASSERT_TRUE(persistence.save(items));
    EXPECT_EQ(filesIn(folder).size(), 2u);
}

namespace {

std::string envelope(const std::string& items, int version = 1)
{
    return R"({"version":)" + std::to_string(version) + R"(,"items":[)" + items + "]}";
}

const std::string goodRecord
    = R"({"kind":"text","text":"a","date":1,"pinned":false,"createdSeq":1,"usedSeq":1})";

Bytes randomBytes(std::size_t size)
{
    std::mt19937 generator(7);
    Bytes bytes(size);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator());
    return bytes;
}

Bytes withFlippedBit(const SymmetricKey& key, std::size_t byteIndex)
{
    Bytes bytes = sealed(key, envelope(goodRecord));
    bytes[byteIndex % bytes.size()] ^= 0x10;
    return bytes;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(BadFiles, UnreadableHistoryFile,
    ::testing::Values(BadFile { "empty", [](const SymmetricKey&) { return Bytes {}; } },
        BadFile { "bytes27", [](const SymmetricKey&) { return randomBytes(27); } },
        // Exactly nonce + tag: an empty ciphertext whose tag does not verify.
        BadFile { "bytes28", [](const SymmetricKey&) { return randomBytes(28); } },
        BadFile { "random", [](const SymmetricKey&) { return randomBytes(4096); } },
        BadFile { "flippedNonceBit", [](const SymmetricKey& k) { return withFlippedBit(k, 0); } },
        BadFile {
            "flippedCiphertextBit", [](const SymmetricKey& k) { return withFlippedBit(k, 40); } },
        BadFile { "flippedTagBit",
            [](const SymmetricKey& k) { return withFlippedBit(k, std::size_t(-1)); } },
        BadFile { "otherKey",
            [](const SymmetricKey&) {
                return sealed(FixedKeyProvider::filledWith(0x17), envelope(goodRecord));
            } },
        BadFile {
            "version2", [](const SymmetricKey& k) { return sealed(k, envelope(goodRecord, 2)); } },
        BadFile { "unknownKindAmongMany",
            [](const SymmetricKey& k) {
                std::string video = goodRecord;
                video.replace(video.find("text"), 4, "video");
                return sealed(
                    k, envelope(goodRecord + "," + goodRecord + "," + video + "," + goodRecord));
            } },
        BadFile { "recordMissingUsedSeq",
            [](const SymmetricKey& k) {
                return sealed(k,
                    envelope(goodRecord
                        + R"(,{"kind":"text","text":"b","date":1,"pinned":false,"createdSeq":1})"));
            } },
        BadFile { "envelopeWithoutVersion",
            [](const SymmetricKey& k) { return sealed(k, "{\"items\":[" + goodRecord + "]}"); } },
        BadFile { "notJson", [](const SymmetricKey& k) { return sealed(k, "not json"); } }),
    [](const auto& info) { return std::string(info.param.name); });

// A FIFO in place of the file blocked the start for good.
TEST_F(EncryptedFileHistoryPersistenceTest, AFifoOrFolderInPlaceOfTheFileLoadsNothingAndIsSetAside)
{
    for (const bool fifo : { true, false }) {
        SCOPED_TRACE(fifo ? "fifo" : "folder");
        fs::remove_all(folder);
        fs::create_directories(folder);
        if (fifo)
            ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
        else
            fs::create_directory(file);

        EXPECT_TRUE(persistence.load().empty());
        const std::vector<StoredItem> items { textRecord("after") };
        ASSERT_TRUE(persistence.save(items));
        EXPECT_TRUE(fs::is_regular_file(file));
        EXPECT_EQ(persistence.load(), items);
        ASSERT_EQ(filesIn(folder).size(), 2u);
        const fs::path aside = folder / filesIn(folder)[1];
        EXPECT_EQ(fs::is_fifo(aside), fifo);
        EXPECT_EQ(fs::is_directory(aside), !fifo);
    }
}

TEST_F(EncryptedFileHistoryPersistenceTest, TheFilesOfTheSameEnvelopeUnderTheRightKeyOpen)
{
    // The counterpart of the bad files above: the same hand-made envelope does load.
    fs::create_directories(folder);
    writeFile(file, sealed(keys.filledWith(0x42), envelope(goodRecord + "," + goodRecord)));
    EXPECT_EQ(persistence.load().size(), 2u);
}

TEST_F(EncryptedFileHistoryPersistenceTest, AKeyringThatDoesNotAnswerAtLoadLosesNothing)
{
    const std::vector<StoredItem> history { textRecord("precious") };
    ASSERT_TRUE(persistence.save(history));
    const Bytes original = readFile(file);

    // Start of the session: the keyring is still locked.
    keys.setFailure("keyring: locked");
    EncryptedFileHistoryPersistence nextLaunch(file, keys, clock);
    EXPECT_TRUE(nextLaunch.load().empty());
    EXPECT_TRUE(nextLaunch.awaitingKey());
    EXPECT_FALSE(nextLaunch.save({ textRecord("new") }));
    EXPECT_EQ(readFile(file), original);

    // Unlocked later. The file was never unreadable: it is not set aside, and it is not written
    // over before it has been read (it used to be moved aside as "unreadable").
    keys.setFailure(std::nullopt);
    EXPECT_FALSE(nextLaunch.save({ textRecord("new") }));
    EXPECT_EQ(readFile(file), original);
    EXPECT_EQ(nextLaunch.load(), history);
    EXPECT_FALSE(nextLaunch.awaitingKey());
    ASSERT_TRUE(nextLaunch.save({ textRecord("new"), textRecord("precious") }));
    EXPECT_EQ(filesIn(folder), std::vector<fs::path> { "history.bin" });

    // Where the key that comes does not open it, it is unreadable after all and kept aside.
    keys.setFailure("keyring: locked");
    EncryptedFileHistoryPersistence thirdLaunch(file, keys, clock);
    EXPECT_TRUE(thirdLaunch.load().empty());
    keys.setFailure(std::nullopt);
    keys.setKey(keys.filledWith(0x17));
    ASSERT_TRUE(thirdLaunch.save({ textRecord("under the new key") }));
    EXPECT_EQ(filesIn(folder).size(), 2u);
    EXPECT_FALSE(thirdLaunch.awaitingKey());
}

TEST_F(EncryptedFileHistoryPersistenceTest, KeepsTheNewestThreeUnreadableFiles)
{
    fs::create_directories(folder);
    for (int round = 0; round < 5; ++round) {
        writeFile(file, randomBytes(40 + round));
        clock.setNow(TimePoint(std::chrono::seconds(1'700'000'000 + 3600 * round)));
        EXPECT_TRUE(persistence.load().empty());
        ASSERT_TRUE(persistence.save({ textRecord("x") }));
    }
    const auto files = filesIn(folder);
    ASSERT_EQ(files.size(), 4u);
    // Rounds 2, 3 and 4 remain (14 Nov 2023 at 22:13:20 UTC plus 2, 3 and 4 hours).
    EXPECT_EQ(files[1], "history.bin.unreadable-20231115T001320Z");
    EXPECT_EQ(files[2], "history.bin.unreadable-20231115T011320Z");
    EXPECT_EQ(files[3], "history.bin.unreadable-20231115T021320Z");
    EXPECT_EQ(readFile(folder / files[3]), randomBytes(44));
}

TEST_F(
    EncryptedFileHistoryPersistenceTest, UnreadableFilesWithinTheSameSecondDoNotOverwriteEachOther)
{
    fs::create_directories(folder);
    for (int round = 0; round < 2; ++round) {
        writeFile(file, randomBytes(30 + round));
        EXPECT_TRUE(persistence.load().empty());
        ASSERT_TRUE(persistence.save({ textRecord("x") }));
    }
    EXPECT_EQ(filesIn(folder).size(), 3u);
}

TEST(EncryptedFileHistoryPersistencePrepare, DropsSecretsAndOversizedBinariesKeepingOrder)
{
    ClipItem secret = textEntry("sk_live_secret");
    secret.sensitive = SensitiveReason::apiKey;
    ClipItem bigImage = textEntry("");
    bigImage.content
        = ClipContent::image(Bytes(EncryptedFileHistoryPersistence::maxBinaryBytes + 1));
    ClipItem image = textEntry("");
    image.content = ClipContent::image(Bytes(EncryptedFileHistoryPersistence::maxBinaryBytes));

    const auto records = EncryptedFileHistoryPersistence::prepare(
        { textEntry("a"), secret, bigImage, image, textEntry("b") },
        EncryptedFileHistoryPersistence::maxTotalBytes);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].text, "a");
    EXPECT_EQ(records[1].kind, StoredItem::Kind::image);
    EXPECT_EQ(records[2].text, "b");
}

TEST(EncryptedFileHistoryPersistencePrepare, DropsTheLeastRecentUnpinnedRecordsUntilWithinBudget)
{
    const auto texts = [](const std::vector<ClipItem>& items, std::int64_t budget) {
        std::vector<std::string> kept;
        for (const auto& record : EncryptedFileHistoryPersistence::prepare(items, budget))
            kept.push_back(*record.text);
        return kept;
    };
    const auto sized = [](char letter, std::size_t size, bool pinned = false) {
        return textEntry(std::string(size, letter), pinned);
    };

    // 60 bytes against 50: the last unpinned ones go; the pinned one at the end stays.
    EXPECT_EQ(texts({ sized('a', 10), sized('b', 10), sized('c', 10), sized('d', 10),
                        sized('e', 10, true), sized('f', 10) },
                  50)
                  .size(),
        5u);
    const auto kept = texts({ sized('a', 10), sized('b', 10), sized('c', 10, true), sized('d', 10),
                                sized('e', 10, true), sized('f', 10) },
        30);
    EXPECT_EQ(kept,
        (std::vector<std::string> {
            std::string(10, 'a'), std::string(10, 'c'), std::string(10, 'e') }));

    // Removing one large record can leave the sum well below the budget.
    EXPECT_EQ(texts({ sized('a', 10), sized('b', 45) }, 50).size(), 1u);
    // Exactly on the budget is within it.
    EXPECT_EQ(texts({ sized('a', 25), sized('b', 25) }, 50).size(), 2u);
    // Pinned records stay whatever their size.
    EXPECT_EQ(texts({ sized('a', 40, true), sized('b', 40, true) }, 50).size(), 2u);
}

// One text larger than the whole budget used to make the loop drop every other unpinned record
// and still not fit: the saved file held nothing.
TEST(EncryptedFileHistoryPersistencePrepare, AnEntryLargerThanTheWholeBudgetIsLeftOutAlone)
{
    for (const bool pinned : { false, true }) {
        std::vector<ClipItem> items;
        items.push_back(textEntry(
            std::string(EncryptedFileHistoryPersistence::maxTotalBytes + 1, 'x'), pinned));
        for (int i = 0; i < 20; ++i)
            items.push_back(textEntry("small " + std::to_string(i)));
        const auto records = EncryptedFileHistoryPersistence::prepare(
            items, EncryptedFileHistoryPersistence::maxTotalBytes);
        ASSERT_EQ(records.size(), 20u) << "pinned " << pinned;
        EXPECT_EQ(records.front().text, "small 0");
    }
    // Exactly the budget still fits; the rest is budgeted as before around it.
    const auto records = EncryptedFileHistoryPersistence::prepare(
        { textEntry(std::string(50, 'a')), textEntry("b"), textEntry(std::string(51, 'c')) }, 50);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].text, std::string(50, 'a'));
}

TEST(EncryptedFileHistoryPersistencePrepare, SixtyMebibytesOfTextShrinkToTheFiftyMebibyteBudget)
{
    std::vector<ClipItem> items;
    for (int i = 0; i < 60; ++i)
        items.push_back(textEntry(std::string(1 << 20, static_cast<char>('A' + i % 26))));
    const auto records = EncryptedFileHistoryPersistence::prepare(
        items, EncryptedFileHistoryPersistence::maxTotalBytes);
    ASSERT_EQ(records.size(), 50u);
    EXPECT_EQ(records.back().text, items[49].plainText());
}

TEST_F(EncryptedFileHistoryPersistenceTest, ASecretNeverReachesTheDisk)
{
    const std::string token = "ghp_4sD9fK2mQ7xLz8Vb1Nc6Rt3Yw0Hj5Pa2Ge7U";
    ClipItem secret = textEntry(token);
    secret.sensitive = SensitiveReason::apiKey;
    ClipItem secretRich = textEntry("");
    secretRich.content = ClipContent::rich(Bytes(token.begin(), token.end()), token);
    secretRich.sensitive = SensitiveReason::apiKey;
    ClipItem secretUrl = textEntry("");
    secretUrl.content = ClipContent::url("https://x.example/?t=" + token);
    secretUrl.sensitive = SensitiveReason::highEntropy;

    ASSERT_TRUE(persistence.save(EncryptedFileHistoryPersistence::prepare(
        { textEntry("ordinary"), secret, secretRich, secretUrl },
        EncryptedFileHistoryPersistence::maxTotalBytes)));
    const std::string plaintext = opened(keys.filledWith(0x42), readFile(file));
    ASSERT_NE(plaintext.find("ordinary"), std::string::npos);
    EXPECT_EQ(plaintext.find(token), std::string::npos);
    EXPECT_EQ(plaintext.find(token.substr(0, 12)), std::string::npos);
    const std::string asBase64 = "Z2hwXzRzRDlm"; // "ghp_4sD9f" in Base64
    EXPECT_EQ(plaintext.find(asBase64), std::string::npos);
    EXPECT_EQ(Json::parse(plaintext)["items"].size(), 1u);
}
