#pragma once

#include <QWidget>

// The unit converter (being built).
class frmUnitConv : public QWidget {
    Q_OBJECT

public:
    explicit frmUnitConv(QWidget *parent = nullptr);
};
