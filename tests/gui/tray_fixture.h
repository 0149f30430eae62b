#pragma once

// The tray's collaborators as the tests build them: a real clipboard store over an in-memory
// clipboard and a clock the test moves, a snippet store without a file, the picker's controller
// over a recording window (the menu's choices are pasted through it), and recorded actions.

#include "core/base/notification_center.h"
#include "core/config/l10n.h"
#include "core/config/settings.h"
#include "core/history/clipboard_store.h"
#include "core/history/text_recognizing.h"
#include "core/popup/popup_controller.h"
#include "core/popup/popup_model.h"
#include "core/snippets/snippet_store.h"
#include "gui/status_menu.h"
#include "gui/store_parts.h"
#include "platform/linux/qt_image_codec.h"
#include "support/manual_main_queue.h"
#include "support/memory_defaults.h"
#include "support/memory_pasteboard.h"
#include "support/recording_popup_panel.h"
#include "support/silent_text_recognizer.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace wf::test {

class TrayFixture : public testing::Test, protected StoreParts {
protected:
    TrayFixture()
    {
        // Titles read as their keys, so the menu can be compared item by item.
        m_savedLookup = L10n::lookup;
        L10n::lookup = [](std::string_view key) {
            return key == "menu.resumeIn" ? std::string("Resume ({0} min)") : std::string(key);
        };
    }
    ~TrayFixture() override { L10n::lookup = m_savedLookup; }

    // Another program copies `text`, and the store's next poll records it.
    void copy(const std::string& text)
    {
        pasteboard.copyTextFromOtherApp(text);
        store.poll();
    }

    // Actions that record what the menu asks for.
    StatusMenu::Actions recordingActions()
    {
        StatusMenu::Actions actions;
        actions.rememberFrontWindow = [this] { ++remembered; };
        actions.pick = [this](const Uuid& id) { controller.pick(id); };
        actions.pickSnippet = [this](const Uuid& id) { controller.pickSnippet(id); };
        actions.confirmClear = [this] {
            ++asked;
            return clearAnswer;
        };
        actions.quit = [this] { ++quits; };
        return actions;
    }

    RecordingPopupPanel panel;
    PopupModel model { store, snippets, pasteboard, queue };
    // When each paste was posted, on the queue's clock.
    std::vector<TimePoint> pastes;
    PopupController controller { { model, store, snippets, pasteboard, settings, queue, queue,
        panel, [this] { pastes.push_back(queue.now()); }, [] { return std::string("Etc/UTC"); } } };

    int remembered = 0;
    int asked = 0;
    bool clearAnswer = true;
    int quits = 0;

private:
    L10n::LookupFunction m_savedLookup;
};

// The visible items of `menu`, one line each: the title, "\t" and the shortcut if there is one,
// " >" for a submenu, " (disabled)" when disabled; "---" for a separator.
inline std::vector<std::string> describe(const QMenu* menu)
{
    std::vector<std::string> lines;
    for (const QAction* action : menu->actions()) {
        if (!action->isVisible())
            continue;
        if (action->isSeparator()) {
            lines.push_back("---");
            continue;
        }
        std::string line = action->text().toStdString();
        if (!action->shortcut().isEmpty())
            line += "\t" + action->shortcut().toString(QKeySequence::PortableText).toStdString();
        if (action->menu())
            line += " >";
        if (!action->isEnabled())
            line += " (disabled)";
        lines.push_back(line);
    }
    return lines;
}

// The visible item of `menu` titled `title`; fails the test when there is none.
inline QAction* item(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no item " << title.toStdString();
    return nullptr;
}

} // namespace wf::test
