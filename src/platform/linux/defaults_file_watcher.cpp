#include "platform/linux/defaults_file_watcher.h"

#include "core/config/log.h"

#include <QFile>
#include <system_error>

namespace wf {

namespace fs = std::filesystem;

namespace {

QString qtPath(const fs::path& path)
{
    return QFile::decodeName(path.c_str());
}

fs::path absolutePath(const fs::path& path)
{
    std::error_code ec;
    auto result = fs::absolute(path, ec);
    return ec ? path : result.lexically_normal();
}

} // namespace

DefaultsFileWatcher::DefaultsFileWatcher(JsonFileDefaults& defaults)
    : m_defaults(defaults)
    , m_file(absolutePath(defaults.path()))
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleDelay);
    QObject::connect(&m_settle, &QTimer::timeout, &m_watcher, [this] {
        // A missing folder may have appeared in the meantime, with the file already in it.
        rewatch();
        m_defaults.reloadIfChanged();
    });
    QObject::connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_watcher,
        [this](const QString&) { somethingChanged(); });
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, &m_watcher,
        [this](const QString&) { somethingChanged(); });
    rewatch();
    // Whatever happened between the store's first read and the first watch.
    m_defaults.reloadIfChanged();
}

fs::path DefaultsFileWatcher::watchedFolder() const
{
    return fs::path(QFile::encodeName(m_folder).toStdString());
}

void DefaultsFileWatcher::somethingChanged()
{
    rewatch();
    m_settle.start();
}

void DefaultsFileWatcher::rewatch()
{
    std::error_code ec;
    fs::path folder = m_file.parent_path();
    while (!fs::is_directory(folder, ec) && folder.has_relative_path())
        folder = folder.parent_path();
    const QString wantedFolder = qtPath(folder);
    if (wantedFolder != m_folder) {
        if (!m_folder.isEmpty())
            m_watcher.removePath(m_folder);
        m_folder = wantedFolder;
        if (!m_watcher.addPath(m_folder))
            log::warning("cannot watch %s: edits of the settings by other programs are not seen",
                folder.c_str());
    }

    // A watch follows the file it was set on, which a rename over the path replaces: drop it and
    // watch whatever the path names now. Watching the same file again costs nothing.
    const QString file = qtPath(m_file);
    if (m_watcher.files().contains(file))
        m_watcher.removePath(file);
    if (fs::exists(m_file, ec))
        m_watcher.addPath(file);
}

} // namespace wf
