/*
 * Turns an error kind into the forms callers need: a localization key, the message looked up from
 * it, and an untranslated name.
 */
#include "core/shortcuts/shortcuts_error.h"

#include "core/config/l10n.h"

namespace wf {

std::string_view ShortcutsError::key() const
{
    switch (kind) {
    case Kind::notReady:
        return L10n::key("intent.error.notReady");
    case Kind::notFound:
        return L10n::key("intent.error.notFound");
    }
    // Reached only if kind holds a value outside the enumeration.
    return {};
}

std::string ShortcutsError::localizedMessage() const
{
    return L10n::lookup(key());
}

std::string_view ShortcutsError::name() const
{
    switch (kind) {
    case Kind::notReady:
        return "NotReady";
    case Kind::notFound:
        return "NotFound";
    }
    return {};
}

} // namespace wf
