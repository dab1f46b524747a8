#pragma once

#include <QWidget>

// The window that hides and shows items (being built).
class frmOptions : public QWidget {
    Q_OBJECT

public:
    explicit frmOptions(QWidget *parent = nullptr);

Q_SIGNALS:
    // No group exists and the user wants to add one: the new-values window is wanted.
    void newItemsRequested();
};
