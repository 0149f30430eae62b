#pragma once

// A real clipboard store and snippet store over the in-memory doubles, for the picker model and the
// automation service. Entries are given in display order (top first).

#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/snippets/snippet_store.h"
#include "support/header_only_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace wf {

// Recognises nothing: these tests give images their text through the store by hand.
class HistoryFixture {
public:
    struct Entry {
        ClipContent content;
        std::optional<std::string> source = std::nullopt;
    };

    // Records `entries` so that the store lists them in the given order, top first, and returns
    // the store's items. The store sorts by last use, so the last one added ends on top.
    const std::vector<ClipItem>& fill(const std::vector<Entry>& entries)
    {
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            store.add(it->content, it->source);
        return store.items();
    }

    // A text that the store marks as a secret (an access key id of a large cloud provider, the
    // provider's own documentation example).
    static ClipContent secretText() { return ClipContent::text("AKIAIOSFODNN7EXAMPLE"); }

    Snippet addSnippet(std::string title, std::string text, std::string folder = "")
    {
        Snippet snippet = snippets.add();
        snippet.title = std::move(title);
        snippet.text = std::move(text);
        snippet.folder = std::move(folder);
        snippets.update(snippet);
        return snippet;
    }

    const ClipItem& itemWith(const ClipContent& content) const
    {
        const auto& items = store.items();
        return *std::find_if(items.begin(), items.end(),
            [&](const ClipItem& item) { return item.content == content; });
    }

    ManualMainQueue queue;
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    MemoryPasteboard pasteboard;
    HeaderOnlyImageCodec codec;
    SilentTextRecognizer recognizer;
    ClipboardStore store { pasteboard, settings, codec, [] { return ClipboardStore::FrontApp {}; },
        queue, queue, recognizer, nullptr };
    SnippetStore snippets { std::nullopt, queue };
};

} // namespace wf
