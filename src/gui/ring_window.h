#pragma once

#include "core/input/hold_feedback.h"

#include <QImage>
#include <QWidget>

class QVariantAnimation;

namespace wf {

// The hold ring: a 40×40 window beside the pointer that fills up while the paste chord is held.
// Frameless, above every other window, transparent to the mouse, never focused (an
// override-redirect tooltip-type window, so no window manager activates it). With a compositor
// the corners are transparent; without one the window is cut round. Main thread.
class RingWindow final : public QWidget, public RingPresenting {
    Q_OBJECT
public:
    static constexpr int kSize = 40;
    // Where the window's top-left corner sits relative to the pointer.
    static constexpr int kOffsetRight = 14;
    static constexpr int kOffsetBelow = 6;

    explicit RingWindow(QWidget* parent = nullptr);
    ~RingWindow() override;

    void show(ScreenPoint pointer, double duration) override;
    void hide() override;

    // The fill, 0…1 (the animation moves it while shown).
    double progress() const { return m_progress; }
    void setProgress(double progress);
    // The ring drawn at `progress` on a transparent 40×40 picture at `scale` device pixels per
    // pixel, as the window shows it.
    static QImage render(double progress, qreal scale = 1.0);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static void paint(QPainter& painter, double progress);
    static bool compositorRuns();

    QVariantAnimation* m_animation = nullptr;
    double m_progress = 0;
};

} // namespace wf
