#pragma once

// The snippet editor's window: made at each opening and released when closed; its selection,
// search and last message live in the editor, which lasts until the application ends.

#include "core/snippets/snippet_editor.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>
#include <memory>

class QQuickWindow;

namespace wf {

class WindowSlot;
class WindowTexts;

// What the editor's QML binds to. Every edit goes to the SnippetEditor (and so to the store and
// its file) at once. Main thread.
class SnippetEditorBridge final : public QObject {
    Q_OBJECT
    // The sidebar: for each section a header row { header: true, title } followed by its
    // snippets' rows { header: false, id, title }.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString selectedId READ selectedId NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString folder READ folder NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool canExport READ canExport NOTIFY changed)
public:
    // Asks the user for a file: to open (`save` false) or to save to, with `suggestedName`.
    // Returns the local path, or an empty text when the user cancelled.
    using FileChooser = std::function<QString(bool save, const QString& suggestedName)>;

    explicit SnippetEditorBridge(SnippetEditor& editor, QObject* parent = nullptr);
    ~SnippetEditorBridge() override;

    QVariantList rows() const;
    QString selectedId() const;
    bool hasSelection() const { return m_editor.selected() != nullptr; }
    QString title() const;
    QString folder() const;
    QString text() const;
    QString query() const;
    void setQuery(const QString& query);
    QString message() const;
    bool isEmpty() const { return m_editor.isEmpty(); }
    bool canExport() const { return m_editor.canExport(); }

    Q_INVOKABLE void select(const QString& id);
    Q_INVOKABLE void setTitle(const QString& value);
    Q_INVOKABLE void setFolder(const QString& value);
    Q_INVOKABLE void setText(const QString& value);
    Q_INVOKABLE void add();
    Q_INVOKABLE void duplicate();
    Q_INVOKABLE void remove();
    // Ask for a file through `chooseFile`, then import from it or export to it.
    Q_INVOKABLE void importFile();
    Q_INVOKABLE void exportFile();

    FileChooser chooseFile;

Q_SIGNALS:
    void changed();

private:
    SnippetEditor& m_editor;
    Signal<>::Id m_connection = 0;
};

class SnippetWindow final : public QObject {
    Q_OBJECT
public:
    // `store` must outlive the window.
    SnippetWindow(SnippetStore& store, WindowTexts& texts, QObject* parent = nullptr);
    ~SnippetWindow() override;

    // Makes the window on first use, selects the first snippet when nothing is selected, and
    // brings it to the front.
    void open();
    bool isVisible() const;
    QQuickWindow* window() const;
    SnippetEditor& editor() { return *m_editor; }
    SnippetEditorBridge& bridge() { return *m_bridge; }

private:
    // The desktop's own file dialog (through the portal where the desktop offers one), over the
    // editor's window.
    QString chooseFile(bool save, const QString& suggestedName);

    WindowTexts& m_texts;
    std::unique_ptr<SnippetEditor> m_editor;
    std::unique_ptr<SnippetEditorBridge> m_bridge;
    std::unique_ptr<WindowSlot> m_slot;
};

} // namespace wf
