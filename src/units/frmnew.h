#pragma once

#include <QWidget>

// The window that adds groups, properties and units (being built).
class frmNew : public QWidget {
    Q_OBJECT

public:
    explicit frmNew(QWidget *parent = nullptr);
};
