#include "core/config/l10n.h"
#include "core/history/sensitive_text.h"
#include "core/popup/popup_model.h"
#include "unit/popup/history_fixture.h"

#include <gtest/gtest.h>

namespace wf {
namespace {

using Mode = PopupModel::Mode;
using EmptyState = PopupModel::EmptyState;
using Property = PopupModel::Property;

// What a test reads back to name an entry: its plain text, or its search text when it has none.
std::string label(const ClipItem& item)
{
    return item.plainText().value_or(item.searchText());
}

std::vector<std::string> labels(const std::vector<ClipItem>& items)
{
    std::vector<std::string> result;
    for (const auto& item : items)
        result.push_back(label(item));
    return result;
}

class PopupModelTest : public HistoryFixture, public ::testing::Test {
protected:
    PopupModel::Environment environment()
    {
        PopupModel::Environment env;
        env.locale = [this] { return locale; };
        env.timeZone = [] { return std::string("Etc/UTC"); };
        return env;
    }

    void fillTexts(const std::vector<std::string>& list)
    {
        std::vector<Entry> entries;
        for (const auto& t : list)
            entries.push_back({ ClipContent::text(t) });
        fill(entries);
    }

    std::string locale = "en_US";
    PopupModel model { store, snippets, pasteboard, queue, environment() };
};

// --- Modes and search ---

TEST_F(PopupModelTest, ModeFollowsTransformSourceThenLeadingSlash)
{
    fillTexts({ "alpha" });
    const struct {
        std::string query;
        Mode mode;
    } cases[] = {
        { "", Mode::history },
        { "/", Mode::snippet },
        { "/mail", Mode::snippet },
        { " /mail", Mode::history }, // the raw query decides, not the trimmed one
        { "a/", Mode::history },
    };
    for (const auto& c : cases) {
        model.setQuery(c.query);
        EXPECT_EQ(model.mode(), c.mode) << c.query;
    }
    model.setQuery("");
    ASSERT_TRUE(model.beginTransform());
    EXPECT_EQ(model.mode(), Mode::transform);
}

TEST_F(PopupModelTest, FilterMatchesSourceAndSearchTextInStoreOrder)
{
    const auto png = HeaderOnlyImageCodec::png(40, 20);
    fill({
        { ClipContent::text("Hello World"), "Mail" },
        { ClipContent::text("école du soir"), "Notes" },
        { ClipContent::text("hello there") }, // no source
        { ClipContent::image(png), "Viewer" },
        { ClipContent::pdf({ '%', 'P', 'D', 'F' }) },
        { ClipContent::files({ "/home/u/Projects/report.txt", "/home/u/notes.md" }) },
        { ClipContent::url("https://example.org/page") },
        { ClipContent::rich({ '{' }, "Styled Text"), "Writer" },
        { ClipContent::text("Mailbox rules"), "Terminal" },
    });
    store.setRecognized("Invoice 42", png);

    const std::string hello = "Hello World", ecole = "école du soir", there = "hello there",
                      image = "画像 image Invoice 42", pdf = "PDF",
                      files = "/home/u/Projects/report.txt\n/home/u/notes.md",
                      url = "https://example.org/page", rich = "Styled Text",
                      mailbox = "Mailbox rules";
    const std::vector<std::string> all
        = { hello, ecole, there, image, pdf, files, url, rich, mailbox };
    const struct {
        std::string query;
        std::vector<std::string> found;
    } cases[] = {
        { "", all },
        { "   ", all },
        { "@", all },
        { "@   ", all },
        { "@mail", { hello } }, // source contains, any case; no source never matches
        { "@MAIL hello", { hello } },
        { "@ hello", { hello, there } }, // no filter: searches "hello"
        { "@Term mailbox", { mailbox } },
        { "@Writer   styled text", { rich } }, // both words as one substring
        { "HELLO", { hello, there } },
        { "lo wo", { hello } }, // spaces are part of the substring
        { "world hello", {} }, // no splitting into words
        { "ÉCOLE", { ecole } }, // case folds, accents kept
        { "ecole", {} }, // an unaccented search does not find the accented word
        { "image", { image } },
        { "画像", { image } },
        { "invoice", { image } }, // recognised text
        { "viewer", {} }, // the source is not searched without "@"
        { "pdf", { pdf } },
        { "report", { files } }, // file name
        { "notes.md", { files } },
        { "projects", {} }, // folder names are not searched
        { "example.org", { url } },
        { " /page", { url } }, // not snippet mode: searches "/page"
        { "/page", {} }, // snippet mode: no history rows
        { "mail", { mailbox } },
    };
    for (const auto& c : cases) {
        model.setQuery(c.query);
        EXPECT_EQ(labels(model.filtered()), c.found) << '"' << c.query << '"';
        EXPECT_EQ(model.filteredCount(), c.found.size()) << '"' << c.query << '"';
    }
}

TEST_F(PopupModelTest, CaseRulesFollowTheUserLocale)
{
    fillTexts({ "istanbul", "ISTANBUL" });
    const struct {
        std::string locale;
        std::string query;
        std::vector<std::string> found;
    } cases[] = {
        { "en_US", "ISTANBUL", { "istanbul", "ISTANBUL" } },
        { "en_US", "istanbul", { "istanbul", "ISTANBUL" } },
        // Turkish pairs dotted İ with i and dotless ı with I.
        { "tr_TR", "İSTANBUL", { "istanbul" } },
        { "tr_TR", "ıstanbul", { "ISTANBUL" } },
        { "en_US", "ıstanbul", {} },
    };
    // One model throughout: a locale change must re-fold what was folded before.
    for (const auto& c : cases) {
        locale = c.locale;
        model.setQuery(c.query);
        EXPECT_EQ(labels(model.filtered()), c.found) << c.locale << " " << c.query;
    }
}

TEST_F(PopupModelTest, SearchSeesEveryChangeOfTheHistory)
{
    const auto png = HeaderOnlyImageCodec::png(10, 10, 7);
    fill({ { ClipContent::image(png) }, { ClipContent::text("old text") } });
    model.setQuery("receipt");
    EXPECT_TRUE(model.filtered().empty());

    // Same entry, same id, new search text.
    store.setRecognized("Receipt 2024", png);
    EXPECT_EQ(model.filteredCount(), 1u);

    store.add(ClipContent::text("new receipt"), std::nullopt);
    EXPECT_EQ(labels(model.filtered()),
        (std::vector<std::string> { "new receipt", "画像 image Receipt 2024" }));

    store.remove(store.items()[1].id);
    EXPECT_EQ(labels(model.filtered()), (std::vector<std::string> { "new receipt" }));
}

TEST_F(PopupModelTest, SelectionReadsAsNoneOutOfRange)
{
    fillTexts({ "a", "b" });
    for (int selected : { -1, 2, 100 }) {
        model.setSelected(selected);
        EXPECT_EQ(model.selectedItem(), std::nullopt) << selected;
        EXPECT_EQ(model.preview(), std::nullopt) << selected;
        EXPECT_FALSE(model.toggleMark());
        EXPECT_FALSE(model.beginTransform());
    }
    model.setSelected(1);
    ASSERT_TRUE(model.selectedItem());
    EXPECT_EQ(label(*model.selectedItem()), "b");
}

TEST_F(PopupModelTest, EveryQueryAssignmentSelectsTheFirstRow)
{
    fillTexts({ "a", "b", "c" });
    model.setSelected(2);
    model.setQuery("");
    EXPECT_EQ(model.selected(), 0);
    model.setSelected(2);
    model.setQuery("x");
    EXPECT_EQ(model.selected(), 0);
}

// --- Snippets ---

TEST_F(PopupModelTest, SnippetModeListsAndPreviewsSnippets)
{
    fillTexts({ "history" });
    addSnippet("Greeting", "Hello {{clipboard}}!");
    addSnippet("Sign-off", "Regards", "Mail");
    pasteboard.copyTextFromOtherApp("Ada");

    model.setQuery("/");
    EXPECT_TRUE(model.filtered().empty());
    EXPECT_EQ(model.snippetQuery(), "");
    EXPECT_EQ(model.snippetResults().size(), 2u);
    ASSERT_TRUE(model.selectedSnippet());
    EXPECT_EQ(model.selectedSnippet()->title, "Greeting");
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { "Hello Ada!" } }));

    model.setQuery("/  mail \n");
    EXPECT_EQ(model.snippetQuery(), "mail");
    ASSERT_EQ(model.snippetResults().size(), 1u);
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { "Regards" } }));
    model.setSelected(1);
    EXPECT_EQ(model.selectedSnippet(), std::nullopt);
    EXPECT_EQ(model.preview(), std::nullopt);

    // Outside snippet mode there is no selected snippet.
    model.setQuery(" /");
    EXPECT_EQ(model.selectedSnippet(), std::nullopt);
}

TEST_F(PopupModelTest, SnippetPreviewReadsTheClipboardOnlyWhenAsked)
{
    addSnippet("Plain", "no placeholder");
    addSnippet("Date", "{{date}} {{clipboard}}");
    model.setQuery("/");
    pasteboard.resetReadCounts();
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { "no placeholder" } }));
    EXPECT_EQ(pasteboard.dataReadCount(), 0);

    // An empty clipboard expands to nothing; the date is the clock's, in the given zone.
    model.setSelected(1);
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { "2024-01-01 " } }));
    EXPECT_EQ(pasteboard.dataReadCount(), 1);
}

TEST_F(PopupModelTest, SnippetPreviewMasksASecretOnTheClipboard)
{
    addSnippet("Greeting", "Hello {{clipboard}}!");
    model.setQuery("/");
    pasteboard.copyTextFromOtherApp("ghp_abcdefghijklmnopqrstuvwxyz0123456789");
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { "Hello ghp•••••89!" } }));

    // A password manager's copy is a secret whatever it looks like.
    pasteboard.copyFromOtherApp({ .string = "tulip", .extraTypes = { kConcealedType } });
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { "Hello ••••••!" } }));
}

// --- Empty states ---

TEST_F(PopupModelTest, EmptyStateNamesWhyTheListIsEmpty)
{
    const std::optional<EmptyState> none;
    EXPECT_EQ(model.emptyState(), EmptyState::noHistory);
    model.setQuery("/");
    EXPECT_EQ(model.emptyState(), EmptyState::noSnippets);

    fillTexts({ "alpha" });
    addSnippet("Greeting", "Hello");
    const struct {
        std::string query;
        std::optional<EmptyState> state;
    } cases[] = {
        { "", none },
        { "alp", none },
        { "zzz", EmptyState::noMatch },
        { "@Nobody", EmptyState::noMatch },
        { "/", none },
        { "/greet", none },
        { "/zzz", EmptyState::noSnippetMatch },
    };
    for (const auto& c : cases) {
        model.setQuery(c.query);
        EXPECT_EQ(model.emptyState(), c.state) << c.query;
    }
}

// --- Moving ---

TEST_F(PopupModelTest, MoveClampsAndRecordsNavigation)
{
    model.move(1);
    EXPECT_FALSE(model.navigated()) << "an empty list changes nothing";
    EXPECT_EQ(model.selected(), 0);

    fillTexts({ "a", "b", "c" });
    const struct {
        int step;
        int selected;
    } steps[] = { { 1, 1 }, { 1, 2 }, { 1, 2 }, { -5, 0 }, { -1, 0 }, { 2, 2 },
        { std::numeric_limits<int>::max(), 2 }, { std::numeric_limits<int>::min(), 0 } };
    for (const auto& s : steps) {
        model.move(s.step);
        EXPECT_EQ(model.selected(), s.selected) << s.step;
    }
    EXPECT_TRUE(model.navigated());

    // Snippet mode counts the snippet results.
    addSnippet("one", "1");
    addSnippet("two", "2");
    model.setQuery("/");
    model.move(5);
    EXPECT_EQ(model.selected(), 1);
}

// --- Marks ---

TEST_F(PopupModelTest, MarksJoinInMarkingOrder)
{
    fill({ { ClipContent::text("one") }, { ClipContent::text("two") },
        { ClipContent::files({ "/a/x.txt", "/b/y.txt" }) } });
    const auto& items = store.items();
    const Uuid one = items[0].id, two = items[1].id, files = items[2].id;

    // Mark rows 3, 1, 2.
    model.setSelected(2);
    ASSERT_TRUE(model.toggleMark());
    EXPECT_EQ(model.selected(), 2) << "the last row keeps the selection";
    model.setSelected(0);
    ASSERT_TRUE(model.toggleMark());
    EXPECT_EQ(model.selected(), 1) << "Tab moves down to mark the next row";
    ASSERT_TRUE(model.toggleMark());

    EXPECT_EQ(model.markedIDs(), (std::vector<Uuid> { files, one, two }));
    EXPECT_EQ(model.markNumber(files), 1);
    EXPECT_EQ(model.markNumber(one), 2);
    EXPECT_EQ(model.markNumber(two), 3);
    EXPECT_EQ(model.joinedMarkedText(", "), "/a/x.txt\n/b/y.txt, one, two");
    EXPECT_EQ(model.joinedMarkedText(""), "/a/x.txt\n/b/y.txtonetwo");

    // Toggling again unmarks and renumbers the rest.
    model.setSelected(0);
    ASSERT_TRUE(model.toggleMark());
    EXPECT_EQ(model.markNumber(one), std::nullopt);
    EXPECT_EQ(model.markNumber(two), 2);

    // Deleted entries drop out; with none left there is nothing to join.
    store.remove(files);
    EXPECT_EQ(model.joinedMarkedText("\n"), "two");
    EXPECT_EQ(model.markNumber(two), 1);
    store.remove(two);
    EXPECT_EQ(model.joinedMarkedText("\n"), std::nullopt);
    EXPECT_EQ(model.markedIDs().size(), 2u) << "ids of removed entries are kept, just skipped";
}

TEST_F(PopupModelTest, EntriesWithoutTextCannotBeMarkedOrTransformed)
{
    fill({ { ClipContent::image(HeaderOnlyImageCodec::png(4, 4)) }, { ClipContent::pdf({ '%' }) },
        { ClipContent::text("text") } });
    for (int row : { 0, 1 }) {
        model.setSelected(row);
        EXPECT_FALSE(model.toggleMark()) << row;
        EXPECT_FALSE(model.beginTransform()) << row;
        EXPECT_TRUE(model.markedIDs().empty());
        EXPECT_EQ(model.selected(), row) << "nothing moves";
        EXPECT_EQ(model.transformSource(), std::nullopt);
    }
}

// --- Delete and pin ---

TEST_F(PopupModelTest, DeletingKeepsTheSelectionInTheList)
{
    fillTexts({ "a", "b", "c" });
    const struct {
        int selected;
        int after;
        std::vector<std::string> left;
    } steps[] = {
        { 2, 1, { "a", "b" } }, // last row: the new last row
        { 0, 0, { "b" } }, { 0, 0, {} }, // empty list: 0
    };
    for (const auto& s : steps) {
        model.setSelected(s.selected);
        model.deleteSelected();
        EXPECT_EQ(model.selected(), s.after);
        EXPECT_EQ(labels(store.items()), s.left);
    }
    model.deleteSelected(); // nothing selected: nothing happens
    EXPECT_EQ(model.selected(), 0);
}

TEST_F(PopupModelTest, DeletingWithinASearchCountsTheFilteredRows)
{
    fillTexts({ "apple", "banana", "apricot", "cherry" });
    model.setQuery("ap");
    model.setSelected(1);
    model.deleteSelected();
    EXPECT_EQ(labels(model.filtered()), (std::vector<std::string> { "apple" }));
    EXPECT_EQ(model.selected(), 0);
    EXPECT_EQ(store.items().size(), 3u);
}

TEST_F(PopupModelTest, PinningFollowsTheEntryToItsNewRow)
{
    fillTexts({ "a", "b", "c" });
    model.setSelected(2);
    model.togglePinOnSelected();
    EXPECT_EQ(labels(store.items()), (std::vector<std::string> { "c", "a", "b" }));
    EXPECT_EQ(model.selected(), 0);
    EXPECT_TRUE(store.items()[0].pinned);

    model.togglePinOnSelected();
    EXPECT_FALSE(itemWith(ClipContent::text("c")).pinned);
    EXPECT_EQ(label(*model.selectedItem()), "c");
}

// --- Transforms ---

TEST_F(PopupModelTest, TransformListAndResult)
{
    fillTexts({ "hello world" });
    ASSERT_TRUE(model.beginTransform());
    const auto expected = TextTransform::options("hello world");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(model.transformOptions(), expected);
    EXPECT_EQ(model.transformSelected(), 0);
    EXPECT_EQ(model.selectedTransformResult(), expected[0].result);
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Text { expected[0].result } }));

    model.moveTransform(1);
    EXPECT_EQ(model.selectedTransformResult(), expected[1].result);
    model.moveTransform(1000);
    EXPECT_EQ(model.transformSelected(), static_cast<int>(expected.size()) - 1);
    model.moveTransform(-1000);
    EXPECT_EQ(model.transformSelected(), 0);
    EXPECT_FALSE(model.navigated()) << "moving among transforms is not navigation";

    model.setTransformSelected(static_cast<int>(expected.size()));
    EXPECT_EQ(model.selectedTransformResult(), std::nullopt);
    EXPECT_EQ(model.preview(), std::nullopt);

    // Leaving transform mode, as the controller does.
    model.setTransformSource(std::nullopt);
    EXPECT_TRUE(model.transformOptions().empty());
    model.moveTransform(1);
    EXPECT_EQ(model.transformSelected(), static_cast<int>(expected.size()));
}

// --- Preview ---

TEST_F(PopupModelTest, PreviewByContentKind)
{
    const auto png = HeaderOnlyImageCodec::png(8, 8, 3);
    const std::string long4001(4001, 'x');
    fill({
        { ClipContent::text("plain") },
        { ClipContent::rich({ '{', 'r' }, "rich plain") },
        { ClipContent::url("https://example.org") },
        { ClipContent::image(png) },
        { ClipContent::files({ "/a/one.txt", "/b/two.txt" }) },
        { ClipContent::pdf(Bytes(1234, 0x25)) },
        { secretText() },
        { ClipContent::text(long4001) },
        { ClipContent::text(std::string(4000, 'y')) },
    });
    store.setRecognized(std::string(4500, 'r'), png); // recognised text is never cut

    using P = PreviewContent;
    const std::vector<P> expected = {
        P { P::Text { "plain" } },
        P { P::Text { "rich plain" } },
        P { P::Text { "https://example.org" } },
        P { P::Image { png, std::string(4500, 'r') } },
        P { P::Files { { "/a/one.txt", "/b/two.txt" } } },
        P { P::Pdf { 1234 } },
        P { P::Secret { SensitiveText::mask("AKIAIOSFODNN7EXAMPLE"), false } },
        P { P::Text { std::string(4000, 'x') + "\u2026" } },
        P { P::Text { std::string(4000, 'y') } },
    };
    ASSERT_EQ(store.items().size(), expected.size());
    for (std::size_t row = 0; row < expected.size(); ++row) {
        model.setSelected(static_cast<int>(row));
        EXPECT_EQ(model.preview(), expected[row]) << "row " << row;
    }
}

TEST_F(PopupModelTest, SecretPreviewTellsWhetherItWillBeDeleted)
{
    defaults.setValue(settings_key::autoDeleteSensitive, true);
    fill({ { secretText() } });
    const auto masked = SensitiveText::mask("AKIAIOSFODNN7EXAMPLE");
    EXPECT_EQ(masked.find("IOSFODNN7"), std::string::npos);
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Secret { masked, true } }));

    // A pinned secret does not expire.
    model.togglePinOnSelected();
    EXPECT_EQ(model.preview(), (PreviewContent { PreviewContent::Secret { masked, false } }));
}

TEST_F(PopupModelTest, TransformOfASecretIsMaskedToo)
{
    fill({ { secretText() } });
    ASSERT_TRUE(model.beginTransform());
    // "lower" gives a different text, as secret as the key.
    const auto& options = model.transformOptions();
    const auto lower = std::find_if(options.begin(), options.end(),
        [](const TransformOption& o) { return o.transform == TextTransform::lower; });
    ASSERT_NE(lower, options.end());
    model.setTransformSelected(static_cast<int>(lower - options.begin()));
    const auto result = model.selectedTransformResult();
    ASSERT_EQ(result, "akiaiosfodnn7example");
    EXPECT_EQ(model.preview(),
        (PreviewContent { PreviewContent::Secret { SensitiveText::mask(*result), false } }));
}

// --- Reset and observation ---

TEST_F(PopupModelTest, ResetStartsAFreshOpening)
{
    fillTexts({ "a", "b", "c" });
    store.writeToPasteboard(store.items()[2], false); // "c" used last: on top
    ASSERT_EQ(labels(store.items()), (std::vector<std::string> { "c", "a", "b" }));
    model.move(1);
    ASSERT_TRUE(model.toggleMark());
    ASSERT_TRUE(model.beginTransform());
    model.setTransformSelected(2);
    model.setQuery("b");
    defaults.setValue(settings_key::sortOrder, std::string("created"));
    const int tick = model.focusTick();

    model.reset();
    EXPECT_TRUE(model.markedIDs().empty());
    EXPECT_EQ(model.transformSource(), std::nullopt);
    EXPECT_EQ(model.transformSelected(), 0);
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(model.selected(), 0);
    EXPECT_FALSE(model.navigated());
    EXPECT_EQ(model.focusTick(), tick + 1);
    EXPECT_EQ(model.mode(), Mode::history);
    // The store was re-sorted under the changed setting: newest first by creation ("a" was
    // recorded last), no matter that "c" was used later.
    EXPECT_EQ(labels(model.visibleItems()), (std::vector<std::string> { "a", "b", "c" }));
}

TEST_F(PopupModelTest, ChangesAreAnnouncedWithTheirProperty)
{
    std::vector<Property> heard;
    model.changed.connect([&](Property p) { heard.push_back(p); });

    fillTexts({ "a", "b" });
    EXPECT_EQ(heard, (std::vector<Property> { Property::items, Property::items }));
    heard.clear();

    model.setSelected(1);
    model.setQuery("a"); // also selects row 0
    model.setQuery("a"); // same text, selection already 0: nothing to announce
    ASSERT_TRUE(model.toggleMark());
    addSnippet("s", "t");
    EXPECT_EQ(heard,
        (std::vector<Property> { Property::selected, Property::query, Property::selected,
            Property::markedIDs, Property::snippets, Property::snippets }));
}

} // namespace
} // namespace wf
