#pragma once

// The symbols of the guide, the onboarding and the snippet editor ("keyboard", "lock.shield",
// "checkmark.circle.fill", "plus" …) drawn by code in the colour the view asks for, so they
// follow the link colour and the light or dark palette on any desktop, icon theme or not.

#include <QQuickImageProvider>
#include <QVariantMap>

namespace wf {

// "image://symbol/<name>/<rrggbb>": `name` drawn in that colour at the requested size (16 × 16
// design units, scaled); "image://symbol/app" is the application icon. An unknown name gives a
// transparent picture. Main thread.
class WindowSymbolProvider final : public QQuickImageProvider {
public:
    WindowSymbolProvider();
    QPixmap requestPixmap(const QString& id, QSize* size, const QSize& requestedSize) override;

    // True for the names drawn here (for the tests).
    static bool knows(const QString& name);
};

// The colours the windows' QML takes from the theme, as the context property `theme`:
// `linkLight` and `linkDark` (the link colour in each appearance). Pure.
QVariantMap windowTheme();

} // namespace wf
