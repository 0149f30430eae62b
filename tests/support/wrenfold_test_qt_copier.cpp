// Another Qt application for the clipboard-manager tests: copies through Qt's own clipboard and
// prints "ready"; quits normally when its standard input ends, or at once with --quit. A normal
// quit is where Qt hands its clipboard over to the session's clipboard manager (and prints a
// warning when no manager answers in time).
//
//   wrenfold_test_qt_copier [--text TEXT] [--file MIME PATH]... [--quit]
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    auto* offer = new QMimeData;
    bool quitAtOnce = false;
    const QStringList args = app.arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--quit") {
            quitAtOnce = true;
        } else if (args[i] == "--text" && i + 1 < args.size()) {
            offer->setText(args[++i]);
        } else if (args[i] == "--file" && i + 2 < args.size()) {
            QFile file(args[i + 2]);
            if (!file.open(QIODevice::ReadOnly))
                return 2;
            offer->setData(args[i + 1], file.readAll());
            i += 2;
        } else {
            std::fprintf(stderr,
                "usage: wrenfold_test_qt_copier [--text TEXT] "
                "[--file MIME PATH]... [--quit]\n");
            return 2;
        }
    }
    QGuiApplication::clipboard()->setMimeData(offer, QClipboard::Clipboard);
    std::printf("ready\n");
    std::fflush(stdout);
    if (quitAtOnce)
        return 0; // the application's destructor hands the clipboard over
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[64];
        if (std::fread(buffer, 1, sizeof buffer, stdin) == 0)
            QGuiApplication::quit();
    });
    return QGuiApplication::exec();
}
