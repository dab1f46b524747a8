#pragma once

#include "core/calculation.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The description window: read-only, and gone as soon as another window of
// the program becomes active.
class frmHelp : public QWidget {
    Q_OBJECT

public:
    // The system-menu hint is what gives an MDI title bar its close button.
    static constexpr Qt::WindowFlags kWindowFlags = Qt::Tool | Qt::CustomizeWindowHint |
                                                    Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                    Qt::WindowCloseButtonHint;

    explicit frmHelp(QWidget *parent = nullptr);

    void setDescription(const CalculatorDescription &description);
    [[nodiscard]] const QString &descriptionText() const { return m_description; }

Q_SIGNALS:
    // Ok: the calculator window is wanted back, maximized.
    void calculatorsRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void Command1_Click();
    void Command2_Click();
    void Form_Deactivate();

    QLabel *m_lblTitle = nullptr;
    QPlainTextEdit *m_txtDescription = nullptr;
    QPushButton *m_Command1 = nullptr;
    QPushButton *m_Command2 = nullptr;
    QString m_description;
    bool m_watchingFrame = false;
};
