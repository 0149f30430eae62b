#pragma once

// The updater's own window: "checking…", "up to date", a new version with its notes and a
// button that opens its download page in the browser, or a clear error with "Try Again".

#include "core/install/update_checking.h"

#include <QDialog>
#include <cstddef>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace wf {

class Updater;

class UpdateDialog final : public QDialog {
    Q_OBJECT
public:
    // Follows `updater` (which must outlive the dialog): a check the user asks for shows the
    // dialog with its progress and then its result; an automatic check shows it only when it
    // finds a new version. `packaged`: Wrenfold was installed by the package, so a new version
    // is to be installed through the package manager and no download page is offered. Main
    // thread.
    UpdateDialog(Updater& updater, bool packaged, QWidget* parent = nullptr);
    ~UpdateDialog() override;

    // The states, also for rendering the window in tests. Each sets the texts and buttons and
    // keeps the window's size fitting its contents.
    void showChecking();
    void showOutcome(const UpdateCheckOutcome& outcome);

    // What the open button opens (the feed's download page); empty in other states.
    const QString& downloadPage() const { return m_downloadPage; }

private:
    void setTexts(const QString& title, const QString& body);
    void present();

    Updater& m_updater;
    bool m_packaged;
    QLabel* m_title = nullptr;
    QLabel* m_body = nullptr;
    QLabel* m_detail = nullptr;
    QLabel* m_notesLabel = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QLabel* m_packageNote = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_primary = nullptr;
    QPushButton* m_secondary = nullptr;
    QString m_downloadPage;
    // Whether the user still waits for the running check (closing the window gives it up).
    bool m_waiting = false;
    std::size_t m_startedConnection = 0;
    std::size_t m_finishedConnection = 0;
    enum class Primary { close, open, retry } m_primaryAction = Primary::close;
};

} // namespace wf
