// Another application for the picker's end-to-end tests: a window with a text area that takes
// the keyboard focus, as the window a user pastes into. It prints "window <X id>" once shown
// and "text <base64>" after every change of its text, so a test sees exactly what arrived.
#include <QApplication>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QPlainTextEdit edit;
    edit.setWindowTitle(QStringLiteral("Wrenfold test target"));
    edit.resize(400, 200);
    edit.move(40, 40);
    QObject::connect(&edit, &QPlainTextEdit::textChanged, [&edit] {
        std::printf("text %s\n", edit.toPlainText().toUtf8().toBase64().constData());
        std::fflush(stdout);
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    QTimer::singleShot(0, [&edit] {
        std::printf("window %llu\n", static_cast<unsigned long long>(edit.winId()));
        std::fflush(stdout);
    });
    return app.exec();
}
