#pragma once

#include <QWidget>

// The calculator wizard: defines a new calculator page by page and stores it.
class frmWiz : public QWidget {
    Q_OBJECT

public:
    explicit frmWiz(QWidget *parent = nullptr);

    // The Wizard command: refills the group, operator and function boxes;
    // the page and everything entered stay as they are.
    void openWizard();

Q_SIGNALS:
    // There is no group yet: the user wants to add one.
    void newItemsRequested();
    // Finish: the calculator window lists calculators as they were when it
    // opened, so it closes before the wizard does.
    void closeCalculatorsRequested();
};
