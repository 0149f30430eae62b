#pragma once

// The application's side of the windows' process (window_host.h): starts it when a request
// comes and none runs, hands it the requests, and reports its events and its end.

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QProcess;

namespace wf {

class WindowHostProcess final : public QObject {
    Q_OBJECT
public:
    // `program`: the windows' process's executable; `application`: this program, which the
    // process's "launch at login" starts. Main thread.
    WindowHostProcess(QString program, QString application, QObject* parent = nullptr);
    // `wrenfold-windows` beside the running program, else in ../libexec/wrenfold/ from its
    // folder; empty when neither exists.
    static QString defaultProgram();
    // Closes the process's input, so that it ends by itself; ends it when it does not at once.
    ~WindowHostProcess() override;

    // Sends `message`, starting the process first when none runs (after one that ended or
    // crashed, a new one). False, with the reason logged, when the process could not be started:
    // the caller shows the window itself.
    bool send(const QJsonObject& message);
    // Starts the process when none runs, ahead of a request that is likely to come; one that
    // gets none ends after its grace period. False when it could not be started.
    bool prepare();
    bool isRunning() const;
    // The running process's id, or 0.
    qint64 processId() const;

    // Each event of the process, in order.
    std::function<void(const QJsonObject&)> onEvent;
    // The process ended (after its grace period, or a crash); its windows are gone.
    std::function<void()> onEnded;

private:
    bool start();
    void readEvents();

    QString m_program;
    QString m_application;
    std::unique_ptr<QProcess> m_process;
    QByteArray m_buffer;
};

} // namespace wf
