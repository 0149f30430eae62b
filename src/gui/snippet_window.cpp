/*
 * Connects the snippet editor to its Qt Quick window. The view reads and edits through
 * SnippetEditorBridge, which converts between QString and std::string and keeps no copy of the
 * texts; the editor's change signal is passed on, and the view then reads the properties again.
 * SnippetWindow owns the editor, the bridge and the window slot, and gives the bridge the file
 * dialog that import and export ask for a path. The editor must outlive the bridge, and the bridge
 * the window, because each is read through a plain reference or pointer.
 */
#include "gui/snippet_window.h"

#include "core/config/l10n.h"
#include "gui/app_window.h"
#include "gui/window_symbols.h"

#include <QDir>
#include <QFileDialog>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStandardPaths>

namespace wf {

namespace {

QString qs(const std::string& text)
{
    return QString::fromStdString(text);
}

} // namespace

SnippetEditorBridge::SnippetEditorBridge(SnippetEditor& editor, QObject* parent)
    : QObject(parent)
    , m_editor(editor)
{
    // One signal serves the whole bridge: the properties share it as their NOTIFY, so a change to
    // one field makes the view read the others again too.
    m_connection = m_editor.changed().connect([this] { Q_EMIT changed(); });
}

SnippetEditorBridge::~SnippetEditorBridge()
{
    // The connected lambda holds `this`; left in place, a later change in the editor would call
    // into a destroyed bridge.
    m_editor.changed().disconnect(m_connection);
}

QVariantList SnippetEditorBridge::rows() const
{
    QVariantList rows;
    // The nested sections become one flat list: a section with two snippets gives three rows. A
    // header carries an empty id so that both kinds of row have the same keys.
    for (const auto& section : m_editor.sections()) {
        rows.append(QVariantMap { { QStringLiteral("header"), true },
            { QStringLiteral("id"), QString() }, { QStringLiteral("title"), qs(section.title) } });
        for (const Snippet& snippet : section.snippets) {
            rows.append(QVariantMap { { QStringLiteral("header"), false },
                { QStringLiteral("id"), qs(snippet.id.text()) },
                { QStringLiteral("title"), qs(snippet.displayTitle()) } });
        }
    }
    return rows;
}

QString SnippetEditorBridge::selectedId() const
{
    const auto id = m_editor.selection();
    return id ? qs(id->text()) : QString();
}

QString SnippetEditorBridge::title() const
{
    return qs(m_editor.field(SnippetEditor::Field::title));
}

QString SnippetEditorBridge::folder() const
{
    return qs(m_editor.field(SnippetEditor::Field::folder));
}

QString SnippetEditorBridge::text() const
{
    return qs(m_editor.field(SnippetEditor::Field::text));
}

QString SnippetEditorBridge::query() const
{
    return qs(m_editor.query());
}

void SnippetEditorBridge::setQuery(const QString& query)
{
    // Nothing is emitted here or in the setters below; the view hears of the result through the
    // editor's own change signal.
    m_editor.setQuery(query.toStdString());
}

QString SnippetEditorBridge::message() const
{
    return qs(m_editor.message());
}

void SnippetEditorBridge::select(const QString& id)
{
    m_editor.select(Uuid::parse(id.toStdString()));
}

void SnippetEditorBridge::setTitle(const QString& value)
{
    m_editor.setField(SnippetEditor::Field::title, value.toStdString());
}

void SnippetEditorBridge::setFolder(const QString& value)
{
    m_editor.setField(SnippetEditor::Field::folder, value.toStdString());
}

void SnippetEditorBridge::setText(const QString& value)
{
    m_editor.setField(SnippetEditor::Field::text, value.toStdString());
}

void SnippetEditorBridge::add()
{
    m_editor.add();
}

void SnippetEditorBridge::duplicate()
{
    m_editor.duplicateSelected();
}

void SnippetEditorBridge::remove()
{
    m_editor.deleteSelected();
}

void SnippetEditorBridge::importFile()
{
    // Calling an empty std::function throws, so an unset chooser is treated like a cancelled
    // dialog.
    const QString path = chooseFile ? chooseFile(false, QString()) : QString();
    if (!path.isEmpty())
        m_editor.importFile(path.toStdString());
}

void SnippetEditorBridge::exportFile()
{
    // Tested before the chooser runs, so the user is not asked for a file name when there is
    // nothing to export.
    if (!m_editor.canExport())
        return;
    const QString path = chooseFile ? chooseFile(true,
                             QString::fromUtf8(SnippetStore::exportFileName.data(),
                                 static_cast<qsizetype>(SnippetStore::exportFileName.size())))
                                    : QString();
    if (!path.isEmpty())
        m_editor.exportFile(path.toStdString());
}

SnippetWindow::SnippetWindow(SnippetStore& store, WindowTexts& texts, QObject* parent)
    : QObject(parent)
    , m_texts(texts)
    , m_editor(std::make_unique<SnippetEditor>(store))
    , m_bridge(std::make_unique<SnippetEditorBridge>(*m_editor))
{
    m_bridge->chooseFile
        = [this](bool save, const QString& suggested) { return chooseFile(save, suggested); };
    m_slot = std::make_unique<WindowSlot>(
        QUrl(QStringLiteral("qrc:/wrenfold/windows/SnippetEditorWindow.qml")),
        [this](QQmlEngine& engine, QQmlContext& context) {
            // The engine takes ownership of the provider. The test keeps a later run on the same
            // engine from registering a second one under this name.
            if (!engine.imageProvider(QStringLiteral("symbol")))
                engine.addImageProvider(QStringLiteral("symbol"), new WindowSymbolProvider);
            // The context stores these as plain pointers and does not own them, so they must stay
            // alive as long as the view.
            context.setContextProperty(QStringLiteral("l10n"), &m_texts);
            context.setContextProperty(QStringLiteral("theme"), windowTheme());
            context.setContextProperty(QStringLiteral("editor"), m_bridge.get());
        },
        /*keepWhenClosed=*/false);
    m_slot->setReleaseDelay(kClosedWindowGrace);
}

SnippetWindow::~SnippetWindow()
{
    // The window's bindings read the bridge: the window goes first.
    m_slot.reset();
}

void SnippetWindow::open()
{
    // The editor settles its selection first, so the view's bindings find it when the window comes
    // up.
    m_editor->shown();
    m_slot->open();
}

bool SnippetWindow::isVisible() const
{
    return m_slot->isVisible();
}

QQuickWindow* SnippetWindow::window() const
{
    return m_slot->window();
}

QString SnippetWindow::chooseFile(bool save, const QString& suggestedName)
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Saving starts at the suggested name inside the documents folder, opening at the folder
    // itself.
    QFileDialog dialog(nullptr,
        QString::fromStdString(L10n::lookup(save ? "snippets.export" : "snippets.import")),
        save ? QDir(documents).filePath(suggestedName) : documents);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setMimeTypeFilters({ QStringLiteral("application/json") });
    // A name typed without an extension gets one: "list" is returned as "list.json".
    if (save)
        dialog.setDefaultSuffix(QStringLiteral("json"));
    dialog.setWindowModality(Qt::ApplicationModal);
    // Over the editor, as its own dialog: the window manager keeps it in front of the editor.
    dialog.winId();
    if (QWindow* handle = dialog.windowHandle())
        handle->setTransientParent(m_slot->window());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace wf
