#pragma once
// For timing the program's start from outside: when the environment names
// MURALO_REPORT_FIRST_PAINT, the main window writes one line
// "first-paint SECONDS" to standard error once its first painting has reached
// the display server, SECONDS being the monotonic clock (CLOCK_MONOTONIC)
// of that moment. Without the variable nothing is watched.

class QWidget;

namespace muralo {

// The environment variable that asks for the report.
inline constexpr char kFirstPaintVariable[] = "MURALO_REPORT_FIRST_PAINT";

// Watches `widget` when the variable is set: a widget the window paints in
// every pass over it, such as its client area.
void WatchFirstPaint(QWidget& widget);

} // namespace muralo
