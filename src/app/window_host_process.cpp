/*
 * Runs a helper program as a child process and talks to it over pipes: requests go out on its
 * standard input, and events come back on its standard output as lines. A call to send() or
 * prepare() goes through start(), which replaces the process object, so one object is current at a
 * time. Output collects in m_buffer until readEvents() finds whole lines, decodes them and passes
 * them to onEvent. When the child ends, its remaining output is read first, and onEnded follows.
 */
#include "app/window_host_process.h"

#include "app/window_host_protocol.h"
#include "core/config/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace wf {

WindowHostProcess::WindowHostProcess(QString program, QString application, QObject* parent)
    : QObject(parent)
    , m_program(std::move(program))
    , m_application(std::move(application))
{ }

QString WindowHostProcess::defaultProgram()
{
    const QDir folder(QCoreApplication::applicationDirPath());
    const QString name = QString::fromLatin1(window_host::kProgramName);
    // The first executable match wins. With the running program in /opt/w/bin, this tries
    // /opt/w/bin/wrenfold-windows, then /opt/w/libexec/wrenfold/wrenfold-windows, the ".." being
    // folded away by cleanPath.
    for (const QString& candidate :
        { folder.filePath(name), folder.filePath(QStringLiteral("../libexec/wrenfold/") + name) }) {
        if (QFileInfo(candidate).isExecutable())
            return QDir::cleanPath(candidate);
    }
    return {};
}

WindowHostProcess::~WindowHostProcess()
{
    if (!m_process)
        return;
    // Disconnected before the waits below, which could otherwise deliver signals to an object
    // being destroyed.
    disconnect(m_process.get(), nullptr, this, nullptr);
    if (m_process->state() == QProcess::NotRunning)
        return;
    // The end of its input tells the child to leave. The waits block this thread for up to one
    // second before the kill and up to one more after it.
    m_process->closeWriteChannel();
    if (!m_process->waitForFinished(1000)) {
        m_process->kill();
        m_process->waitForFinished(1000);
    }
}

bool WindowHostProcess::isRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

qint64 WindowHostProcess::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

bool WindowHostProcess::start()
{
    // The previous process's object may still be delivering its end: let it go later.
    if (m_process)
        m_process.release()->deleteLater();
    // Half a line left by the previous process would otherwise be glued to the first event of the
    // new one.
    m_buffer.clear();
    m_process = std::make_unique<QProcess>();
    // Its log lines go where the application's go.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcess* process = m_process.get();
    connect(process, &QProcess::readyReadStandardOutput, this, &WindowHostProcess::readEvents);
    connect(process, &QProcess::finished, this,
        [this, process](int exitCode, QProcess::ExitStatus status) {
            // A replaced process may still report its end; only the current one may log it and
            // call onEnded.
            if (process != m_process.get())
                return;
            readEvents();
            if (status == QProcess::CrashExit || exitCode != 0)
                log::warning("the windows' process ended abnormally (%s %d); the next window "
                             "starts a new one",
                    status == QProcess::CrashExit ? "signal/crash" : "exit code", exitCode);
            else
                log::debug("the windows' process ended");
            if (onEnded)
                onEnded();
        });
    if (m_program.isEmpty()) {
        log::error("the windows' process (%s) is not installed", window_host::kProgramName);
        m_process.reset();
        return false;
    }
    m_process->start(m_program, { m_application });
    // Blocks for up to five seconds. The error text is read before the reset, which destroys the
    // object holding it.
    if (!m_process->waitForStarted(5000)) {
        log::error("the windows' process did not start: %s", qPrintable(m_process->errorString()));
        m_process.reset();
        return false;
    }
    return true;
}

bool WindowHostProcess::prepare()
{
    return isRunning() || start();
}

bool WindowHostProcess::send(const QJsonObject& message)
{
    // A process that ended a moment ago (a crash the event loop has not reported yet) would take
    // the request with it: look now. Its last events and its end are delivered from here.
    if (isRunning())
        m_process->waitForFinished(0);
    if (!isRunning() && !start())
        return false;
    // The write is buffered, so true means the request was queued, not that the process has read
    // it.
    m_process->write(window_host::encode(message));
    return true;
}

void WindowHostProcess::readEvents()
{
    if (!m_process)
        return;
    m_buffer.append(m_process->readAllStandardOutput());
    qsizetype end = 0;
    while ((end = m_buffer.indexOf('\n')) >= 0) {
        // The line leaves the buffer before its handler runs, so a handler that leads back here
        // does not see it twice. From "{A}\n{B" this delivers {A} and keeps "{B" for the next
        // read.
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const auto message = window_host::decode(line);
        if (!message) {
            log::warning("the windows' process said something else than an event: %s",
                line.left(80).constData());
            continue;
        }
        if (onEvent)
            onEvent(*message);
    }
}

} // namespace wf
