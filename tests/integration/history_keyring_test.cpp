// The history file with its key in a real Secret Service (gnome-keyring-daemon in the private
// session of scripts/with-desktop). These tests never touch a user's own keyring: they run only
// where that script has made a throwaway keyring (WRENFOLD_KEYRING_PASSWORD is set).

#include "core/base/main_queue.h"
#include "core/base/notification_center.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/persistence/background_history_persistence.h"
#include "core/persistence/encrypted_file_history_persistence.h"
#include "platform/linux/secret_service_key_provider.h"
#include "support/header_only_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"
#include "support/temporary_directory.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <libsecret/secret.h>
#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves it to the program to declare this; the child process below gets a changed copy of
// it.
extern char** environ;

using namespace wf;
namespace fs = std::filesystem;

namespace {

// Destination and object path of each callSecrets() call. The interface is passed separately,
// because unlocking uses another one than the standard service interface.
constexpr const char* secretsName = "org.freedesktop.secrets";
constexpr const char* secretsPath = "/org/freedesktop/secrets";
constexpr const char* serviceInterface = "org.freedesktop.Secret.Service";

// With DONT_MATCH_NAME, items are found by their two attributes alone, whatever schema name they
// were stored under. The helpers below build their searches on this, so both attributes must stay
// equal to those the provider uses.
const SecretSchema testSchema = {
    "app.wrenfold.Wrenfold.HistoryKey",
    SECRET_SCHEMA_DONT_MATCH_NAME,
    {
        { "service", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { "account", SECRET_SCHEMA_ATTRIBUTE_STRING },
        { nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING },
    },
    0,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

// Why the real keyring cannot be used here, or empty when it can.
std::string whyNoTestKeyring()
{
    // Checked before any bus is contacted, so an ordinary run in a user's session ends here and
    // reaches no keyring.
    if (!std::getenv("WRENFOLD_KEYRING_PASSWORD"))
        return "needs the throwaway keyring of scripts/with-desktop (run the test through it)";
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        std::string why = std::string("no session bus: ") + error->message;
        g_error_free(error);
        return why;
    }
    // The question goes to the bus itself, which answers without starting anything; a call
    // addressed to the service's own name could make the bus launch one. A failed call leaves
    // `owned` false and so counts as no service.
    GVariant* reply
        = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", secretsName),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    gboolean owned = FALSE;
    if (reply) {
        g_variant_get(reply, "(b)", &owned);
        g_variant_unref(reply);
    }
    g_object_unref(bus);
    return owned ? "" : "no Secret Service on the session bus";
}

// Calls the Secret Service on the shared session connection and waits up to five seconds. The
// caller owns the reply and must unref it. On an error the running test is marked as failed and
// null comes back, so callers check before they unpack. A floating `parameters` is consumed by the
// call. A null `replyType` accepts a reply of any shape.
GVariant* callSecrets(
    const char* interface, const char* method, GVariant* parameters, const GVariantType* replyType)
{
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(bus, secretsName, secretsPath, interface, method,
        parameters, replyType, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (!reply) {
        ADD_FAILURE() << method << ": " << error->message;
        g_error_free(error);
    }
    return reply;
}

std::string defaultCollectionPath()
{
    GVariant* reply = callSecrets(
        serviceInterface, "ReadAlias", g_variant_new("(s)", "default"), G_VARIANT_TYPE("(o)"));
    if (!reply)
        return {};
    // "&o" lends a pointer into the reply, so the path is copied before the reply is released.
    const gchar* path = nullptr;
    g_variant_get(reply, "(&o)", &path);
    std::string result = path;
    g_variant_unref(reply);
    return result;
}

// Locks whatever collection the "default" alias points to, which is also where storeSecret() puts
// its items. TearDown() undoes this for the tests that follow.
void lockDefaultCollection()
{
    const std::string collection = defaultCollectionPath();
    const gchar* paths[] = { collection.c_str(), nullptr };
    GVariant* reply = callSecrets(serviceInterface, "Lock",
        g_variant_new("(@ao)", g_variant_new_objv(paths, -1)), G_VARIANT_TYPE("(aoo)"));
    if (reply)
        g_variant_unref(reply);
}

// Unlocks with the password given to the daemon at start, without a prompt, through the
// daemon's own interface for that (the standard Unlock call would show a prompt window).
void unlockDefaultCollection()
{
    const std::string collection = defaultCollectionPath();
    const std::string password = std::getenv("WRENFOLD_KEYRING_PASSWORD");
    // The "plain" session must live on the connection that makes the call; the shared
    // connection does.
    GVariant* session = callSecrets(serviceInterface, "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"));
    // The assertion leaves only this helper; the test that called it goes on.
    ASSERT_TRUE(session);
    // The path is borrowed from `session`, which must therefore live until the unlock call has
    // been made. `output` is a reference of its own and is released separately.
    const gchar* sessionPath = nullptr;
    GVariant* output = nullptr;
    g_variant_get(session, "(v&o)", &output, &sessionPath);
    // A secret as the service expects it: session path, cipher parameters, value and content type.
    // A "plain" session has no cipher, so the parameters are an empty array and the password
    // travels as its bare bytes, without a terminating null.
    GVariant* secret = g_variant_new("(o@ay@ays)", sessionPath,
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, password.data(), password.size(), 1),
        "text/plain");
    // "@" hands the floating `secret` over to the tuple, so it is not released here. The reply
    // only matters for whether it came.
    GVariant* reply = callSecrets("org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
        "UnlockWithMasterPassword", g_variant_new("(o@(oayays))", collection.c_str(), secret),
        nullptr);
    if (reply)
        g_variant_unref(reply);
    g_variant_unref(output);
    g_variant_unref(session);
}

// The secrets of every item with these attributes, searching without unlocking.
std::vector<Bytes> storedSecrets(const std::string& service)
{
    GHashTable* attributes = secret_attributes_build(
        &testSchema, "service", service.c_str(), "account", "key", nullptr);
    SecretService* secretService
        = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    // SEARCH_ALL returns all matches where the default is a single one, so a duplicate key would
    // show up in the count. SECRET_SEARCH_UNLOCK is left out so that a locked collection does not
    // lead to a prompt.
    GList* items = secret_service_search_sync(secretService, &testSchema, attributes,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
        nullptr);
    std::vector<Bytes> secrets;
    for (GList* node = items; node; node = node->next) {
        SecretValue* value = secret_item_get_secret(static_cast<SecretItem*>(node->data));
        gsize length = 0;
        // An item whose secret was not loaded, as when it is locked, still adds an entry, an empty
        // one. The size of the result is thus the number of items found.
        const gchar* bytes = value ? secret_value_get(value, &length) : nullptr;
        secrets.emplace_back(bytes, bytes + length);
        if (value)
            secret_value_unref(value);
    }
    g_list_free_full(items, g_object_unref);
    g_object_unref(secretService);
    g_hash_table_unref(attributes);
    return secrets;
}

// Plants an item under the attributes the provider looks for, to play a key that was there before.
// The attribute list is variadic and must end with a null.
void storeSecret(const std::string& service, const Bytes& secret)
{
    SecretValue* value = secret_value_new(
        reinterpret_cast<const gchar*>(secret.data()), secret.size(), "application/octet-stream");
    GError* error = nullptr;
    secret_password_store_binary_sync(&testSchema, SECRET_COLLECTION_DEFAULT, "old key", value,
        nullptr, &error, "service", service.c_str(), "account", "key", nullptr);
    secret_value_unref(value);
    if (error) {
        ADD_FAILURE() << error->message;
        g_error_free(error);
    }
}

// Reads the raw bytes, so that two snapshots of the encrypted file can be compared exactly. A file
// that cannot be opened reads as empty.
Bytes readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Date and sequence numbers are fixed, so what is loaded can be compared as a whole with what was
// saved. A test that stores several records gives the newer ones higher numbers itself.
StoredItem record(std::string text)
{
    StoredItem item;
    item.text = std::move(text);
    item.date = dateFromReferenceSeconds(750'000'000);
    item.createdSeq = item.usedSeq = 1;
    return item;
}

class HistoryKeyringTest : public ::testing::Test {
protected:
    // A skip leaves `service` empty, which tells TearDown() that no keyring may be touched.
    void SetUp() override
    {
        const std::string why = whyNoTestKeyring();
        if (!why.empty())
            GTEST_SKIP() << why;
        // One item per test, so tests cannot see each other's keys.
        service = std::string(SecretServiceKeyProvider::standardService) + ".test."
            + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The keyring outlives a single test process, so a key left by an earlier run under the
        // same test name is removed. Each test thus starts without a key.
        secret_password_clear_sync(
            &testSchema, nullptr, nullptr, "service", service.c_str(), "account", "key", nullptr);
    }
    // A test that stops at a failed assertion while the collection is locked would otherwise leave
    // it locked for the next one.
    void TearDown() override
    {
        if (!service.empty())
            unlockDefaultCollection();
    }

    // Attribute value of this test's key item; empty until SetUp() has found the keyring usable.
    std::string service;
    TemporaryDirectory directory;
    // Built from `directory`, so it has to be declared after it.
    fs::path file = directory / "app.wrenfold.Wrenfold" / "history.bin";
    ManualMainQueue clock;
};

} // namespace

// Follows one key from its creation to its reuse. After the save there must be one item of 32
// bytes, and a second provider, which has no key in memory, must find that item and not add
// another.
TEST_F(HistoryKeyringTest, SavesAndLoadsWithAKeyMadeOnFirstUse)
{
    SecretServiceKeyProvider keys(service);
    EncryptedFileHistoryPersistence persistence(file, keys, clock);
    EXPECT_TRUE(persistence.load().empty());

    const std::vector<StoredItem> items { record("through the keyring") };
    const auto saved = persistence.save(items);
    ASSERT_TRUE(saved) << saved.error().message;
    const auto secrets = storedSecrets(service);
    ASSERT_EQ(secrets.size(), 1u);
    EXPECT_EQ(secrets[0].size(), 32u);

    // The next launch asks the keyring again and gets the same key.
    SecretServiceKeyProvider nextLaunchKeys(service);
    EXPECT_EQ(EncryptedFileHistoryPersistence(file, nextLaunchKeys, clock).load(), items);
    EXPECT_EQ(storedSecrets(service), secrets);
}

// An item of the wrong length, here 16 bytes, must be replaced and not joined by a second one,
// hence the count of 1 beside the length of 32. The load at the end shows that the file was
// written with a key that can still be had.
TEST_F(HistoryKeyringTest, ASixteenByteItemIsReplacedByA32ByteKey)
{
    storeSecret(service, Bytes(16, 0x5A));
    SecretServiceKeyProvider keys(service);
    EncryptedFileHistoryPersistence persistence(file, keys, clock);

    const std::vector<StoredItem> items { record("after the replacement") };
    const auto saved = persistence.save(items);
    ASSERT_TRUE(saved) << saved.error().message;
    const auto secrets = storedSecrets(service);
    ASSERT_EQ(secrets.size(), 1u);
    EXPECT_EQ(secrets[0].size(), 32u);
    EXPECT_EQ(persistence.load(), items);
}

TEST_F(HistoryKeyringTest, ALockedKeyringRefusesWithoutLosingTheKeyOrTheFile)
{
    SecretServiceKeyProvider keys(service);
    const std::vector<StoredItem> history { record("precious") };
    {
        EncryptedFileHistoryPersistence persistence(file, keys, clock);
        ASSERT_TRUE(persistence.save(history));
    }
    // Snapshots of the file and the key, taken while the keyring is open; both must be the same
    // after the refusals.
    const Bytes file0 = readFile(file);
    const auto secrets0 = storedSecrets(service);

    lockDefaultCollection();
    const auto key = keys.key();
    ASSERT_FALSE(key);
    // The message has to name the lock, so that this case can be told from a missing key or a
    // missing service.
    EXPECT_NE(key.error().message.find("locked"), std::string::npos) << key.error().message;

    EncryptedFileHistoryPersistence nextLaunch(file, keys, clock);
    // An empty load looks just like having no history. The save after it must therefore refuse:
    // writing would replace "precious" with "new" alone.
    EXPECT_TRUE(nextLaunch.load().empty());
    EXPECT_FALSE(nextLaunch.save({ record("new") }));
    EXPECT_EQ(readFile(file), file0);

    // Secrets can be read again only from here on, so the comparison of the key has to wait for
    // the unlock.
    unlockDefaultCollection();
    EXPECT_EQ(storedSecrets(service), secrets0);
    EXPECT_EQ(EncryptedFileHistoryPersistence(file, keys, clock).load(), history);
}

// Started with the keyring locked, unlocked while running: the first save after the unlock used
// to set the good history file aside as unreadable and write only the entries recorded since.
TEST_F(HistoryKeyringTest, AHistoryLockedAtStartIsMergedWhenTheKeyringIsUnlocked)
{
    SecretServiceKeyProvider keys(service);
    {
        EncryptedFileHistoryPersistence persistence(file, keys, clock);
        auto older = record("older");
        auto twice = record("copied again");
        // Sequence 2 against 1 makes this record newer than `older`, and the list is saved newest
        // first.
        twice.createdSeq = twice.usedSeq = 2;
        ASSERT_TRUE(persistence.save({ twice, older }));
    }
    const Bytes file0 = readFile(file);
    lockDefaultCollection();

    // The application's own wiring: the store saves through a worker.
    SilentTextRecognizer recognizer;
    MemoryDefaults defaults;
    defaults.setValue("persistHistory", true);
    NotificationCenter notifications;
    Settings settings(defaults, notifications);
    MemoryPasteboard pasteboard;
    HeaderOnlyImageCodec codec;
    // Locals are destroyed in reverse order: the store goes before the worker it saves through,
    // and the worker before the persistence it writes with.
    EncryptedFileHistoryPersistence persistence(file, keys, clock);
    BackgroundHistoryPersistence background(persistence);
    ClipboardStore store(pasteboard, settings, codec, {}, clock, clock, recognizer, &background);
    // One poll for each text, so that the store sees every copy as a change of its own.
    const auto copy = [&](const std::string& text) {
        pasteboard.copyTextFromOtherApp(text);
        store.poll();
    };
    const auto texts = [&] {
        std::vector<std::string> out;
        for (const auto& item : store.items())
            out.push_back(item.searchText());
        return out;
    };

    store.restore();
    EXPECT_TRUE(store.items().empty());
    // The store is empty because the key is out of reach, not because there is no history. This
    // state has to be remembered for the later merge.
    EXPECT_TRUE(background.awaitingKey());
    copy("while locked");
    store.flush(); // fails for want of the key
    // The save runs in the worker, so the file may be compared only once the worker has finished.
    background.waitUntilIdle();
    EXPECT_EQ(readFile(file), file0);

    unlockDefaultCollection();
    copy("copied again");
    clock.advance(std::chrono::seconds(2)); // the next save
    background.waitUntilIdle();
    // Two stored entries, "copied again" and "older", meet two new ones, "while locked" and
    // "copied again". The text that occurs in both becomes one entry at the place of its latest
    // copy, so 2 + 2 gives 3. The result is checked in the running store and then in the file as a
    // fresh persistence reads it.
    const std::vector<std::string> merged { "copied again", "while locked", "older" };
    EXPECT_EQ(texts(), merged);
    std::vector<std::string> saved;
    for (const auto& item : EncryptedFileHistoryPersistence(file, keys, clock).load())
        saved.push_back(*item.text);
    EXPECT_EQ(saved, merged);
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
        EXPECT_EQ(entry.path().filename(), "history.bin") << "a file was set aside";
}

// GLib shares one session bus connection within a process, and this process already has its own.
// Changing the address here would come too late, so the case is played in a child with another
// environment.
TEST_F(HistoryKeyringTest, NoSecretServiceRefusesWithoutLosingTheKeyOrTheFile)
{
    SecretServiceKeyProvider keys(service);
    ASSERT_TRUE(EncryptedFileHistoryPersistence(file, keys, clock).save({ record("kept") }));
    const Bytes file0 = readFile(file);
    const auto secrets0 = storedSecrets(service);

    // The same program on a session bus without a Secret Service: a child process of this test
    // that runs only the check below.
    const std::string busVariable
        = "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (directory / "no-such-bus").string();
    const std::string fileVariable = "WRENFOLD_TEST_HISTORY_FILE=" + file.string();
    const std::string serviceVariable = "WRENFOLD_TEST_KEY_SERVICE=" + service;
    std::vector<char*> environment;
    // The old bus address is dropped, not just followed by the new one, since a lookup could
    // otherwise find the first of two entries. The array holds bare pointers, so the three strings
    // above must outlive the spawn.
    for (char** variable = environ; *variable; ++variable)
        if (!std::string_view(*variable).starts_with("DBUS_SESSION_BUS_ADDRESS="))
            environment.push_back(*variable);
    environment.push_back(const_cast<char*>(busVariable.c_str()));
    environment.push_back(const_cast<char*>(fileVariable.c_str()));
    environment.push_back(const_cast<char*>(serviceVariable.c_str()));
    environment.push_back(nullptr);
    // The link is resolved to a real path, so the child runs this same test program, narrowed by
    // the filter to the one disabled check.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    char filter[] = "--gtest_filter=HistoryWithoutSecretService.*";
    char alsoDisabled[] = "--gtest_also_run_disabled_tests";
    char* arguments[] = { self.data(), filter, alsoDisabled, nullptr };
    pid_t child = 0;
    ASSERT_EQ(
        posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // gtest exits with 0 only when its tests passed; a child ended by a signal fails the first
    // half of the condition.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the check in the child failed";

    // The child worked on this very file and key name, so both are compared again from the parent,
    // which still reaches the keyring.
    EXPECT_EQ(readFile(file), file0);
    EXPECT_EQ(storedSecrets(service), secrets0);
}

// Runs only as the child process of the test above (hence disabled in ordinary runs).
TEST(HistoryWithoutSecretService, DISABLED_KeyFailsLoadIsEmptySaveFails)
{
    const char* file = std::getenv("WRENFOLD_TEST_HISTORY_FILE");
    const char* service = std::getenv("WRENFOLD_TEST_KEY_SERVICE");
    // Both variables come from the parent test. Run by hand without them, the check fails here.
    ASSERT_TRUE(file && service);
    SecretServiceKeyProvider keys(service, SecretServiceKeyProvider::standardAccount, 2000);
    const auto key = keys.key();
    ASSERT_FALSE(key);
    EXPECT_NE(key.error().message.find("Secret Service not available"), std::string::npos)
        << key.error().message;
    ManualMainQueue clock;
    EncryptedFileHistoryPersistence persistence(file, keys, clock);
    // A service that cannot be reached has to act like a locked keyring: nothing is loaded and the
    // save refuses, so the parent finds its file unchanged.
    EXPECT_TRUE(persistence.load().empty());
    EXPECT_FALSE(persistence.save({ record("new") }));
}
