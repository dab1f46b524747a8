#pragma once

#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;

// The About window: logo, product name and version, and where to find the
// maker.
class frmAbout : public QWidget {
    Q_OBJECT

public:
    explicit frmAbout(QWidget *parent = nullptr);

public Q_SLOTS:
    void Command1_Click();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLabel *m_Image1;
    QLabel *m_Label1;
    QFrame *m_Line1;
    QLabel *m_Label4;
    QLabel *m_Label5;
    QPushButton *m_Command1;
};
