#include "platform/linux/secret_service_key_provider.h"

#include <cstring>
#include <libsecret/secret.h>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/rand.h>

namespace wf {

namespace {

// Items are matched by `service` and `account` only (not by the schema name), so that an item
// made by another tool with the same attributes is found too.
const SecretSchema keySchema = {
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

// Shown in keyring managers.
constexpr const char* itemLabel = "Wrenfold history key";

struct GObjectDeleter {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

struct GErrorDeleter {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

struct HashTableDeleter {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};

struct ItemListDeleter {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

struct SecretValueDeleter {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueDeleter>;

Error failure(const char* what, const GError* error)
{
    std::string message = std::string("keyring: ") + what;
    if (error && error->message) {
        message += ": ";
        message += error->message;
    }
    return Error { std::move(message) };
}

// After a D-Bus failure the cached connection may point at a daemon that went away; the next
// call then connects afresh (the daemon may be running again by then).
Error failureAndReconnect(const char* what, const GError* error)
{
    Error result = failure(what, error);
    secret_service_disconnect();
    return result;
}

} // namespace

SecretServiceKeyProvider::SecretServiceKeyProvider(
    std::string service, std::string account, int timeoutMilliseconds)
    : m_service(std::move(service))
    , m_account(std::move(account))
    , m_timeoutMilliseconds(timeoutMilliseconds)
{ }

Result<SymmetricKey> SecretServiceKeyProvider::key()
{
    GError* rawError = nullptr;
    GObjectPtr<SecretService> service(
        secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &rawError));
    GErrorPtr error(rawError);
    if (!service)
        return failureAndReconnect("Secret Service not available", error.get());
    // Calls made through this proxy (search, secrets, store, delete) wait at most this long
    // instead of GDBus's 25 seconds.
    g_dbus_proxy_set_default_timeout(G_DBUS_PROXY(service.get()), m_timeoutMilliseconds);

    std::unique_ptr<GHashTable, HashTableDeleter> attributes(
        g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>("service"), m_service.data());
    g_hash_table_insert(attributes.get(), const_cast<char*>("account"), m_account.data());

    // No SECRET_SEARCH_UNLOCK: a locked item comes back locked instead of raising a prompt.
    rawError = nullptr;
    std::unique_ptr<GList, ItemListDeleter> items(
        secret_service_search_sync(service.get(), &keySchema, attributes.get(),
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
            &rawError));
    error.reset(rawError);
    if (error)
        return failureAndReconnect("cannot search for the history key", error.get());

    bool sawLocked = false;
    for (GList* node = items.get(); node; node = node->next) {
        auto* item = static_cast<SecretItem*>(node->data);
        if (secret_item_get_locked(item)) {
            sawLocked = true;
            continue;
        }
        SecretValuePtr value(secret_item_get_secret(item));
        if (!value)
            return failure("cannot read the history key", nullptr);
        gsize length = 0;
        const gchar* bytes = secret_value_get(value.get(), &length);
        if (length == SymmetricKey {}.size()) {
            SymmetricKey key;
            std::memcpy(key.data(), bytes, key.size());
            return key;
        }
    }
    // A locked item may well hold the right key: replacing it would make the history file
    // unreadable for good.
    if (sawLocked)
        return failure("the keyring holding the history key is locked", nullptr);

    // From here on only "no such item" or items of the wrong length remain: make a new key.
    // Storing into a locked or missing default collection would prompt, so check first.
    rawError = nullptr;
    GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
        service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &rawError));
    error.reset(rawError);
    if (error)
        return failureAndReconnect("cannot find the default keyring", error.get());
    if (!collection)
        return failure("there is no default keyring", nullptr);
    if (secret_collection_get_locked(collection.get()))
        return failure("the default keyring is locked", nullptr);

    if (items) {
        rawError = nullptr;
        secret_service_clear_sync(service.get(), &keySchema, attributes.get(), nullptr, &rawError);
        error.reset(rawError);
        if (error)
            return failureAndReconnect("cannot remove the invalid history key", error.get());
    }

    SymmetricKey key;
    if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
        return Error { "keyring: no random bytes for a new history key" };
    SecretValuePtr value(secret_value_new(
        reinterpret_cast<const gchar*>(key.data()), key.size(), "application/octet-stream"));
    rawError = nullptr;
    const gboolean stored = secret_service_store_sync(service.get(), &keySchema, attributes.get(),
        SECRET_COLLECTION_DEFAULT, itemLabel, value.get(), nullptr, &rawError);
    error.reset(rawError);
    if (!stored) {
        OPENSSL_cleanse(key.data(), key.size());
        return failureAndReconnect("cannot store a new history key", error.get());
    }
    return key;
}

} // namespace wf
