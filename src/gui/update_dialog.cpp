/*
 * Shows the course of an update check in one window that is built once and refilled for each
 * state. The updater's checkStarted signal puts it into the progress state; checkFinished decides
 * whether the result is worth showing and hands it to showOutcome. Both state methods first call
 * setTexts, which hides the optional parts, then show what they need and set m_primaryAction,
 * which the primary button's click handler reads. m_waiting links the two signals: closing the
 * window clears it, so a late result without a new version stays unseen.
 */
#include "gui/update_dialog.h"

#include "core/config/l10n.h"
#include "core/install/updater.h"
#include "gui/app_icon.h"

#include <QDate>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace wf {

namespace {

QString localized(std::string_view key)
{
    return QString::fromStdString(L10n::lookup(key));
}

QString formatted(std::string_view key, const std::string& argument)
{
    return QString::fromStdString(L10n::format(key, { argument }));
}

// The release date in the interface language's medium form ("2. Nov. 2026").
QString dateText(const std::string& isoDate)
{
    // Expects a date such as "2026-11-02". Empty or malformed text gives an empty string, and
    // showOutcome then leaves the date sentence out.
    const QDate date = QDate::fromString(QString::fromStdString(isoDate), Qt::ISODate);
    if (!date.isValid())
        return {};
    // The locale comes from the interface language, not from the system, so that the date matches
    // the sentence around it.
    return QLocale(QString::fromStdString(L10n::currentLanguage()))
        .toString(date, QLocale::LongFormat);
}

QString errorText(UpdateCheckError::Kind kind)
{
    switch (kind) {
    case UpdateCheckError::Kind::insecureAddress:
        return localized("update.failed.insecure");
    case UpdateCheckError::Kind::network:
        return localized("update.failed.network");
    case UpdateCheckError::Kind::timeout:
        return localized("update.failed.timeout");
    case UpdateCheckError::Kind::httpStatus:
        return localized("update.failed.status");
    case UpdateCheckError::Kind::invalidFeed:
        return localized("update.failed.feed");
    }
    // Reached only for a value outside the cases above; the empty text makes setTexts hide the
    // body label.
    return {};
}

} // namespace

// Chooses no state: title and buttons have no text until showChecking or showOutcome has run, so
// one of them must come before the window is shown.
UpdateDialog::UpdateDialog(Updater& updater, bool packaged, QWidget* parent)
    : QDialog(parent)
    , m_updater(updater)
    , m_packaged(packaged)
{
    setWindowTitle(localized("update.title"));
    setWindowIcon(QIcon(QPixmap::fromImage(AppIcon::render(64))));

    auto* icon = new QLabel(this);
    const qreal ratio = devicePixelRatioF();
    // Rendered in device pixels and then marked with the ratio, so it stays 64 units wide but
    // sharp: at a ratio of 1.5 the picture has 96 pixels.
    QPixmap picture = QPixmap::fromImage(AppIcon::render(qRound(64 * ratio)));
    picture.setDevicePixelRatio(ratio);
    icon->setPixmap(picture);
    icon->setAlignment(Qt::AlignTop);

    m_title = new QLabel(this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.15);
    m_title->setFont(titleFont);
    m_title->setWordWrap(true);
    m_body = new QLabel(this);
    m_body->setWordWrap(true);
    m_detail = new QLabel(this);
    m_detail->setWordWrap(true);
    m_detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    m_progress = new QProgressBar(this);
    // An empty range turns the bar into a busy indicator, as the dialog is told of no progress
    // between start and finish.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_notesLabel = new QLabel(localized("update.notes"), this);
    QFont notesFont = m_notesLabel->font();
    notesFont.setBold(true);
    m_notesLabel->setFont(notesFont);
    // Plain text only: the notes come from the network and are never rendered as markup.
    m_notes = new QPlainTextEdit(this);
    m_notes->setReadOnly(true);
    m_notes->setMinimumHeight(120);
    m_notesLabel->setBuddy(m_notes);
    m_packageNote = new QLabel(localized("update.packaged"), this);
    m_packageNote->setWordWrap(true);
    m_packageNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Every text a user may want to quote in a bug report can be selected.
    m_body->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A QLabel guesses by default whether its text is markup. These labels can carry text from the
    // feed or from an error, so the guess is switched off.
    for (QLabel* label : { m_title, m_body, m_detail, m_packageNote })
        label->setTextFormat(Qt::PlainText);

    m_primary = new QPushButton(this);
    m_secondary = new QPushButton(this);
    m_primary->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_secondary);
    buttons->addWidget(m_primary);

    auto* text = new QVBoxLayout;
    text->addWidget(m_title);
    text->addWidget(m_body);
    text->addWidget(m_progress);
    text->addWidget(m_detail);
    text->addWidget(m_notesLabel);
    // The notes alone stretch, so extra height goes to them when the user enlarges the window.
    text->addWidget(m_notes, 1);
    text->addWidget(m_packageNote);
    auto* top = new QHBoxLayout;
    top->setSpacing(16);
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(text, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    connect(m_primary, &QPushButton::clicked, this, [this] {
        // The action is read at click time, so this one connection serves every state. A state
        // that changes the button's label must set m_primaryAction with it.
        switch (m_primaryAction) {
        case Primary::open:
            // Strict parsing makes a malformed address invalid instead of repairing it into a
            // different one.
            QDesktopServices::openUrl(QUrl(m_downloadPage, QUrl::StrictMode));
            close();
            break;
        case Primary::retry:
            // The window stays open here; the checkStarted handler below switches it back to the
            // progress state.
            m_updater.checkForUpdates();
            break;
        case Primary::close:
            close();
            break;
        }
    });
    connect(m_secondary, &QPushButton::clicked, this, [this] { close(); });
    // Closing does not stop the check itself. It only makes the checkFinished handler drop the
    // result, unless that is a new version.
    connect(this, &QDialog::finished, this, [this] { m_waiting = false; });

    m_startedConnection = m_updater.checkStarted.connect([this] {
        m_waiting = true;
        showChecking();
        present();
    });
    m_finishedConnection = m_updater.checkFinished.connect(
        [this](const UpdateCheckOutcome& outcome, bool user) {
            // A new version is shown in any case. Other results need both a check by the user and
            // a window still waiting: a network error after the user closed the window is dropped,
            // as is "up to date" from an automatic check.
            const bool found = std::holds_alternative<UpdateCheckOutcome::Available>(outcome.value);
            if (!(user && m_waiting) && !found)
                return;
            m_waiting = false;
            showOutcome(outcome);
            present();
        });
}

UpdateDialog::~UpdateDialog()
{
    // The handlers capture this and the updater outlives the dialog, so they must be removed here
    // or a later check would call into a destroyed window.
    m_updater.checkStarted.disconnect(m_startedConnection);
    m_updater.checkFinished.disconnect(m_finishedConnection);
}

// Resets the window to title and body alone. It must run first in a state method: anything shown,
// or any download page set, before the call is lost again.
void UpdateDialog::setTexts(const QString& title, const QString& body)
{
    m_title->setText(title);
    m_body->setText(body);
    m_body->setVisible(!body.isEmpty());
    m_progress->hide();
    m_detail->hide();
    m_notesLabel->hide();
    m_notes->hide();
    m_packageNote->hide();
    m_secondary->hide();
    m_downloadPage.clear();
}

void UpdateDialog::showChecking()
{
    setTexts(localized("update.checking"), {});
    m_progress->show();
    // Cancel merely closes the window; the finished handler then gives up the wait.
    m_primaryAction = Primary::close;
    m_primary->setText(localized("alert.cancel"));
    adjustSize();
}

void UpdateDialog::showOutcome(const UpdateCheckOutcome& outcome)
{
    if (const auto* upToDate = std::get_if<UpdateCheckOutcome::UpToDate>(&outcome.value)) {
        setTexts(localized("update.upToDate.title"),
            formatted("update.upToDate.body", upToDate->current.text()));
        m_primaryAction = Primary::close;
        m_primary->setText(localized("update.ok"));
    } else if (const auto* available = std::get_if<UpdateCheckOutcome::Available>(&outcome.value)) {
        const UpdateFeed& feed = available->feed;
        QString body = formatted("update.available.body", available->current.text());
        // The date is a sentence of its own, appended after a space, so the body still reads well
        // without it.
        if (const QString date = dateText(feed.releaseDate); !date.isEmpty())
            body += QLatin1Char(' ') + formatted("update.available.date", date.toStdString());
        setTexts(formatted("update.available.title", feed.version.text()), body);
        // Without notes both the heading and the box stay hidden, as setTexts left them.
        if (!feed.notes.empty()) {
            m_notes->setPlainText(QString::fromStdString(feed.notes));
            m_notesLabel->show();
            m_notes->show();
        }
        m_secondary->setText(localized("alert.later"));
        m_secondary->show();
        // For a packaged installation the note replaces the download. m_downloadPage stays empty,
        // and the Later button shown just above is hidden again because OK already closes the
        // window.
        if (m_packaged) {
            m_packageNote->show();
            m_primaryAction = Primary::close;
            m_primary->setText(localized("update.ok"));
            m_secondary->hide();
        } else {
            m_downloadPage = QString::fromStdString(feed.downloadPage);
            m_primaryAction = Primary::open;
            m_primary->setText(localized("update.download"));
        }
    } else if (const auto* error = std::get_if<UpdateCheckError>(&outcome.value)) {
        setTexts(localized("update.failed.title"), errorText(error->kind));
        m_detail->setText(QString::fromStdString(error->detail));
        // The detail is the error's own text, not localized; the translated explanation by kind
        // stands in the body.
        m_detail->setVisible(!error->detail.empty());
        m_primaryAction = Primary::retry;
        m_primary->setText(localized("update.retry"));
        m_secondary->setText(localized("update.ok"));
        m_secondary->show();
    }
    adjustSize();
}

void UpdateDialog::present()
{
    // A window that is already open, perhaps behind others, only needs to be brought forward.
    if (!isVisible())
        show();
    raise();
    activateWindow();
}

} // namespace wf
