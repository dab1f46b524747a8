#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// What the description window shows for one calculator.
struct CalculatorDescription {
    QString title;
    QString text; // lines separated by CR LF, exactly as built
};

// Reads calculator `id` and builds its description: the comments, every
// labelled input and output with its unit, and every output's formula as
// stored. Fills UnitNames on the way. Nothing when no calculator has the id.
// A unit that cannot be found shows as "()"; no message is shown.
[[nodiscard]] std::optional<CalculatorDescription> DescribeCalculator(const QString &id);

// The description window: read-only, and gone as soon as another window of
// the program becomes active.
class frmHelp : public QWidget {
    Q_OBJECT

public:
    static constexpr Qt::WindowFlags kWindowFlags =
        Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

    explicit frmHelp(QWidget *parent = nullptr);

    void setDescription(const CalculatorDescription &description);
    [[nodiscard]] const QString &descriptionText() const { return m_description; }

    // The window Ok brings back when the description is not inside the frame.
    void setCalculatorWindow(QWidget *calculator) { m_calculator = calculator; }

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void Command1_Click();
    void Command2_Click();
    void Form_Deactivate();
    void closeWindow();

    QLabel *m_lblTitle = nullptr;
    QPlainTextEdit *m_txtDescription = nullptr;
    QPushButton *m_Command1 = nullptr;
    QPushButton *m_Command2 = nullptr;
    QString m_description;
    QPointer<QWidget> m_calculator;
    bool m_watchingFrame = false;
};
