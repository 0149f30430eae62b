#pragma once

// The history store and the snippet store over in-memory doubles and the manual queue, as the
// picker's and the tray's view tests build them. A fixture derives from it before its own
// members, so these exist first.

#include "core/base/notification_center.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/snippets/snippet_store.h"
#include "platform/linux/qt_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/silent_text_recognizer.h"

#include <optional>

namespace wf::test {

struct StoreParts {
    MemoryDefaults defaults;
    NotificationCenter notifications;
    Settings settings { defaults, notifications };
    MemoryPasteboard pasteboard;
    QtImageCodec codec;
    ManualMainQueue queue;
    SilentTextRecognizer recognizer;
    ClipboardStore store { pasteboard, settings, codec, [] { return ClipboardStore::FrontApp {}; },
        queue, queue, recognizer, nullptr };
    SnippetStore snippets { std::nullopt, queue };
};

} // namespace wf::test
