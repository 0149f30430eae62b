// Another application for the key tests: a line edit that pastes as any Qt program does and
// reports on standard output, one line each, what it receives:
//   window <id>                          once, when its window is shown
//   press <keysym hex> <modifiers hex>   every key press (Qt modifiers: Shift 0x02000000,
//   release <keysym hex> <modifiers hex>   Ctrl 0x04000000, Alt 0x08000000)
//   text <text>                          the line's text after every change
// Usage: wrenfold_test_paste_target <window class>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <cstdio>

namespace {

class Reporter : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            std::printf("%s %x %x\n", event->type() == QEvent::KeyPress ? "press" : "release",
                key->nativeVirtualKey(), static_cast<unsigned>(key->modifiers()));
            std::fflush(stdout);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // Qt names the window class after the application (capitalised).
    QApplication::setApplicationName(argc > 1 ? argv[1] : "PasteTarget");
    QApplication app(argc, argv);
    QLineEdit edit;
    Reporter reporter;
    edit.installEventFilter(&reporter);
    QObject::connect(&edit, &QLineEdit::textChanged, [](const QString& text) {
        std::printf("text %s\n", text.toUtf8().constData());
        std::fflush(stdout);
    });
    edit.resize(300, 40);
    edit.show();
    edit.activateWindow();
    std::printf("window %llu\n", static_cast<unsigned long long>(edit.winId()));
    std::fflush(stdout);
    return app.exec();
}
