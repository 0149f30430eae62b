/*
 * Asks whether to move the running bundle and carries the move out. offerIfNeeded() first rules
 * out the cases that need no question, then shows the dialog, and on consent copies the bundle
 * before it touches anything that belongs to the started copy. A failed copy ends in
 * showFailure(), which points the user to both folders. Once the copy exists, the launcher, login
 * item and trash steps are best effort: their failures are logged and the new program's path is
 * still returned.
 */
#include "gui/move_offer.h"

#include "core/config/defaults_store.h"
#include "core/config/l10n.h"
#include "core/config/log.h"
#include "core/config/settings.h"
#include "core/install/install_location.h"
#include "gui/app_icon.h"
#include "platform/linux/applications_mover.h"
#include "platform/linux/xdg_autostart_login_item.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QUrl>

namespace wf::MoveToApplications {

namespace {

QString localized(std::string_view key)
{
    return QString::fromStdString(L10n::lookup(key));
}

// The message box's main text in bold, as a heading above the explanation.
QString bold(const QString& text)
{
    // Bold needs rich text, so the message is escaped; otherwise a "<" or "&" in a translation
    // would be read as markup.
    return QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped());
}

QUrl folderUrl(const std::filesystem::path& path)
{
    return QUrl::fromLocalFile(QString::fromStdString(path.string()));
}

// Shows `item` selected in the file manager (the freedesktop FileManager1 interface that
// Nautilus, Dolphin, Nemo, Thunar and Caja offer), else opens its folder.
void reveal(const std::filesystem::path& item)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList { folderUrl(item).toString() } << QString();
    // Blocks the caller for at most 3 seconds. An error reply and a timeout both come back as
    // something other than ReplyMessage, so either one leads to the folder being opened.
    if (QDBusConnection::sessionBus().call(call, QDBus::Block, 3000).type()
        != QDBusMessage::ReplyMessage)
        QDesktopServices::openUrl(folderUrl(item.parent_path()));
}

void showFailure(const std::filesystem::path& destination, const std::filesystem::path& bundle)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Wrenfold"),
        bold(localized("alert.move.failed.title")), QMessageBox::Ok);
    box.setInformativeText(localized("alert.move.failed.body"));
    // Blocks until the box is dismissed, so the file manager windows open only after the user has
    // read it.
    box.exec();
    std::error_code ignored;
    // Creates the parent folder so that there is something to open; an error is ignored because
    // the rest is still worth trying.
    std::filesystem::create_directories(destination.parent_path(), ignored);
    QDesktopServices::openUrl(folderUrl(destination.parent_path()));
    reveal(bundle);
}

} // namespace

std::optional<std::filesystem::path> offerIfNeeded(
    const std::filesystem::path& program, DefaultsStore& defaults)
{
    // A setting that was never stored counts as not suppressed.
    if (defaults.boolean(settings_key::moveToApplicationsSuppressed).value_or(false))
        return std::nullopt;
    const auto bundle = InstallLocation::bundleRoot(program);
    if (!bundle)
        return std::nullopt;
    const InstallLocation::Places places = ApplicationsMover::userPlaces();
    // Kept beyond this check: the kind of source decides at the end whether the old copy goes to
    // the trash.
    const auto source = InstallLocation::evaluate(*bundle, places);
    if (!source)
        return std::nullopt;

    // The question in bold, the explanation below it, the application's icon beside them.
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Wrenfold"),
        bold(localized("alert.move.title")), QMessageBox::NoButton);
    box.setInformativeText(localized("alert.move.body"));
    // Renders at physical size and then sets the ratio, so the icon stays 64 logical pixels wide
    // and sharp: at ratio 2 it is 128 pixels.
    QPixmap icon = QPixmap::fromImage(AppIcon::render(qRound(64 * box.devicePixelRatioF())));
    icon.setDevicePixelRatio(box.devicePixelRatioF());
    box.setIconPixmap(icon);
    QPushButton* confirm = box.addButton(localized("alert.move.confirm"), QMessageBox::AcceptRole);
    box.addButton(localized("alert.move.decline"), QMessageBox::RejectRole);
    box.setDefaultButton(confirm);
    auto* suppress = new QCheckBox(localized("alert.move.suppress"), &box);
    box.setCheckBox(suppress);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
    // Written only when ticked, and before the button is looked at, so declining stores it as
    // well.
    if (suppress->isChecked())
        defaults.setValue(settings_key::moveToApplicationsSuppressed, true);
    // Whatever ends the dialog other than the confirm button counts as a refusal.
    if (box.clickedButton() != confirm)
        return std::nullopt;

    const auto destination = InstallLocation::destination(places.home);
    const auto copied = ApplicationsMover(destination).copy(*bundle);
    // Nothing of the started copy has been changed yet, so the launch can go on from it.
    if (!copied) {
        log::notice("move to Applications failed: %s", copied.error().message.c_str());
        showFailure(destination, *bundle);
        return std::nullopt;
    }
    const auto newProgram = *copied / "bin" / "wrenfold";
    if (const auto launcher
        = ApplicationsMover::addLauncher(*copied, ApplicationsMover::applicationsFolder());
        !launcher)
        log::warning("moved bundle: launcher not added: %s", launcher.error().message.c_str());
    // A login item of the old copy would start a program that is about to be in the trash.
    XdgAutostartLoginItem oldItem(program, XdgAutostartLoginItem::defaultFolder());
    // Registers the new program only if the old entry was enabled, so a user without launch at
    // login doesn't get it through the move. This comes before the trash step, while the old copy
    // is still in place.
    if (oldItem.isEnabled()) {
        if (const auto moved
            = XdgAutostartLoginItem(newProgram, XdgAutostartLoginItem::defaultFolder())
                  .registerItem();
            !moved)
            log::error("launch-at-login change failed: %s", moved.error().message.c_str());
    }
    // The source test comes first, so moveToTrash() is never called for a bundle on removable
    // media.
    if (*source != InstallLocation::Source::removableMedia
        && !ApplicationsMover::moveToTrash(*bundle))
        log::warning("moved bundle: the started copy could not be put in the trash");
    // Reached even if a step after the copy failed, because the new copy is there to be started.
    return newProgram;
}

} // namespace wf::MoveToApplications
