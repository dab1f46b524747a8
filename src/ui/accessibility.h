#pragma once

#include <QPlainTextEdit>

class QComboBox;

// What a screen reader is told about the windows' boxes, beyond what Qt
// says by itself:
//
// - a combo box is named by its caption (its accessible name, else its
//   label), not by its current entry, and its value is that entry or, with
//   none chosen, the prompt it shows ("Select a Property"), so the prompt is
//   heard too;
// - a ReadOnlyTextBox offers its text for reading only.
//
// Installed once for the whole program; the windows that need it call it
// before they make their boxes, so no box is described the old way first.
void installAccessibleBoxes();

// A multi-line text box the user can read, select and copy but never
// change: not by typing, pasting or dropping (it is read-only), and not
// through the accessibility interface either, which Qt's own text boxes
// leave writable. Only the program sets its text.
class ReadOnlyTextBox final : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit ReadOnlyTextBox(QWidget *parent = nullptr);
};

// Names the line edit inside an editable combo box after the box, so the
// field a screen reader lands in says what it is for. Call after the box
// is editable.
void nameInnerField(QComboBox *box);
