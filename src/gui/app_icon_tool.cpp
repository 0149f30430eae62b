// Writes the application icon into an icon theme folder: <out>/scalable/apps/<id>.svg and
// <out>/<N>x<N>/apps/<id>.png for the bitmap sizes desktops look up. Run by the build.
// Usage: wrenfold_icons OUTDIR

#include "gui/app_icon.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: wrenfold_icons OUTDIR\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString name = QStringLiteral("app.wrenfold.Wrenfold");
    const QString scalable = out + QStringLiteral("/scalable/apps");
    QFile svg(scalable + QLatin1Char('/') + name + QStringLiteral(".svg"));
    if (!QDir().mkpath(scalable) || !svg.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || svg.write(wf::AppIcon::svg().toUtf8()) < 0) {
        std::fprintf(stderr, "wrenfold_icons: cannot write %s\n", qPrintable(svg.fileName()));
        return 1;
    }
    for (const int size : { 16, 22, 24, 32, 48, 64, 128, 256, 512 }) {
        const QString dir = out + QStringLiteral("/%1x%1/apps").arg(size);
        const QString file = dir + QLatin1Char('/') + name + QStringLiteral(".png");
        if (!QDir().mkpath(dir) || !wf::AppIcon::render(size).save(file, "PNG")) {
            std::fprintf(stderr, "wrenfold_icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
