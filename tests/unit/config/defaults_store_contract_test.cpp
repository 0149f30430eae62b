// One contract, run against the memory double and the JSON file store, so that tests written
// against the double hold for the real store.
#include "core/config/json_file_defaults.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/temporary_directory.h"

#include <gtest/gtest.h>
#include <memory>

namespace wf {
namespace {

struct MemoryFactory {
    std::unique_ptr<DefaultsStore> make() { return std::make_unique<MemoryDefaults>(); }
};

struct JsonFileFactory {
    TemporaryDirectory folder;
    ManualMainQueue queue;
    std::unique_ptr<DefaultsStore> make()
    {
        return std::make_unique<JsonFileDefaults>(folder / "defaults.json", queue, queue);
    }
};

template <class Factory> class DefaultsStoreContract : public ::testing::Test {
protected:
    Factory factory;
    std::unique_ptr<DefaultsStore> store = factory.make();
};

using Stores = ::testing::Types<MemoryFactory, JsonFileFactory>;
TYPED_TEST_SUITE(DefaultsStoreContract, Stores);

TYPED_TEST(DefaultsStoreContract, EveryTypeRoundTripsAndAbsentIsNotAValue)
{
    DefaultsStore& s = *this->store;
    EXPECT_FALSE(s.value("k"));
    const DefaultsValue values[] = {
        std::int64_t(0),
        std::int64_t(-9007199254740993), // not representable as a double
        std::numeric_limits<std::int64_t>::max(),
        0.0,
        450.0, // integral, yet a double
        0.1,
        -1e300,
        true,
        false,
        std::string(),
        std::string("a \"quoted\"\n\xE2\x9C\x93 text"),
        Bytes(),
        Bytes { 0, 0xFF, '{', '"' },
    };
    for (const auto& v : values) {
        s.setValue("k", v);
        EXPECT_EQ(s.value("k"), v) << "variant index " << v.index();
    }
    s.remove("k");
    EXPECT_FALSE(s.value("k"));
}

TYPED_TEST(DefaultsStoreContract, TypedReadsTellTypesApart)
{
    DefaultsStore& s = *this->store;
    s.setValue("i", std::int64_t(7));
    s.setValue("d", 7.0);
    s.setValue("b", true);
    s.setValue("s", std::string("7"));
    EXPECT_EQ(s.integer("i"), 7);
    EXPECT_FALSE(s.integer("d"));
    EXPECT_EQ(s.number("i"), 7.0); // an integer also reads as a number
    EXPECT_EQ(s.number("d"), 7.0);
    EXPECT_FALSE(s.number("b"));
    EXPECT_FALSE(s.boolean("i"));
    EXPECT_FALSE(s.string("i"));
    EXPECT_EQ(s.string("s"), "7");
    EXPECT_FALSE(s.data("s"));
}

TYPED_TEST(DefaultsStoreContract, ChangedFollowsEveryWriteWithTheNewValueVisible)
{
    DefaultsStore& s = *this->store;
    std::vector<std::optional<DefaultsValue>> seen;
    s.changed.connect([&] { seen.push_back(s.value("k")); });
    s.setValue("k", std::int64_t(1));
    s.setValue("k", std::int64_t(1)); // the same value again is still a write
    s.remove("k");
    s.remove("k"); // and so is removing an absent key
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], DefaultsValue(std::int64_t(1)));
    EXPECT_FALSE(seen[2]);
}

} // namespace
} // namespace wf
