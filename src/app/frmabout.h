#pragma once

#include <QWidget>

// The About window.
class frmAbout : public QWidget {
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);
};
