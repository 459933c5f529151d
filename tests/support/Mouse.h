// Real mouse input for tests: events go through the window system layer of
// Qt to the window, which picks the widget under the pointer, grabs it from
// press to release and turns a quick second press into a double click.
#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace mouse {

inline QWindow* Win(QWidget* w) {
    w->window()->winId();
    return w->window()->windowHandle();
}
inline void Press(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mousePress(Win(w), b, {}, p);
}
inline void Release(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseRelease(Win(w), b, {}, p);
}
inline void Move(QWidget* w, QPoint p) {
    QTest::mouseMove(Win(w), p);
}
inline void Click(QWidget* w, QPoint p, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(Win(w), b, {}, p);
}
inline void DoubleClick(QWidget* w, QPoint p) {
    QTest::mouseDClick(Win(w), Qt::LeftButton, {}, p);
}

}  // namespace mouse
