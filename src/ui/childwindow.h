#pragma once

class QWidget;

// Closes (and so discards) the child window `w`: the MDI sub-window around
// it, or the widget itself when it stands on its own.
void closeChildWindow(QWidget *w);
