#pragma once

#include <QWidget>

// The calculator browser and input form.
class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);
};
