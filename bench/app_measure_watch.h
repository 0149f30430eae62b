#pragma once

// Apart from app_measure.cpp so that moc sees only Qt headers.

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QObject>

// Notes the time of the application's first HistoryChanged signal after `arm`.
class HistoryWatch : public QObject {
    Q_OBJECT
public:
    HistoryWatch()
    {
        QDBusConnection::sessionBus().connect(QStringLiteral("app.wrenfold.Wrenfold"),
            QStringLiteral("/app/wrenfold/Wrenfold"),
            QStringLiteral("app.wrenfold.Wrenfold.Control"), QStringLiteral("HistoryChanged"), this,
            SLOT(onChanged()));
        clock.start();
    }
    void arm() { m_fired = false; }
    bool fired() const { return m_fired; }
    qint64 firedAt() const { return m_at; }
    QElapsedTimer clock;

public Q_SLOTS:
    void onChanged()
    {
        if (!m_fired) {
            m_fired = true;
            m_at = clock.nsecsElapsed();
        }
    }

private:
    bool m_fired = false;
    qint64 m_at = 0;
};
