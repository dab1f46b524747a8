/*
 * Supplies the descriptions that screen readers get for combo boxes and read-only text boxes in
 * place of Qt's own. installAccessibleBoxes registers boxFactory with Qt once; Qt then calls it
 * when a widget's interface is first asked for, and it picks one of the two classes by class name.
 * Both classes keep no state and read the live widget on each call, so they need no updating when
 * it changes. Registration has to come before the first query, which is why the widgets'
 * constructors ask for it.
 */
#include "ui/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QTextCursor>

#include <algorithm>

namespace {

// A combo box as Qt describes it, except that on this platform Qt names the
// box by its current entry, so "Operators" was heard as "+" and a box with
// nothing chosen as nothing at all.
class ComboBoxAccessible final : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::ComboBox) {}

    // The static cast holds because boxFactory creates this class only for a QComboBox.
    [[nodiscard]] QComboBox *box() const { return static_cast<QComboBox *>(widget()); }

    // Must agree with child and indexOfChild: the popup's list is child 0, and an editable box has
    // its text field as child 1.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // Compares the underlying widgets, so it does not matter which interface object the caller
        // passes.
        if (child->object() == box()->view())
            return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The list lives in a popup, not inside the box, so a fixed box has no child under any
        // point.
        if (!box()->isEditable())
            return nullptr;
        const QLineEdit *field = box()->lineEdit();
        // x and y are screen coordinates, so the field's rectangle is moved to the screen before
        // the test.
        const QRect onScreen(field->mapToGlobal(QPoint(0, 0)), field->size());
        return onScreen.contains(x, y) ? child(1) : nullptr;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Value: {
            // An editable box may hold text that matches no entry, such as a prompt; currentIndex
            // would not reveal it, the field does.
            QString value = box()->isEditable() ? box()->lineEdit()->text() : box()->currentText();
            // Both tests are needed: an entry that is chosen but has empty text is reported as
            // empty, not as the placeholder.
            if (value.isEmpty() && box()->currentIndex() < 0)
                value = box()->placeholderText();
            return value;
        }
        case QAccessible::Description:
            // The value again, for readers that take a box's name and
            // description but not its value: the prompt is heard too.
            if (QString own = QAccessibleWidget::text(t); !own.isEmpty())
                return own;
            return text(QAccessible::Value);
        case QAccessible::Accelerator:
            return QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
        default:
            // The name: the box's accessible name, else its label's caption.
            return QAccessibleWidget::text(t);
        }
    }

    // Both names lead to the same toggle in doAction, so a reader may use either.
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }

    void doAction(const QString &actionName) override
    {
        if (actionName != showMenuAction() && actionName != pressAction()) {
            QAccessibleWidget::doAction(actionName);
            return;
        }
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }

    QStringList keyBindingsForAction(const QString &) const override { return {}; }
};

// A read-only text box: text to read and select, no EditableText interface
// and no way to set the value.
class ReadOnlyTextAccessible final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ReadOnlyTextAccessible(QWidget *w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    [[nodiscard]] QPlainTextEdit *edit() const { return static_cast<QPlainTextEdit *>(widget()); }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // With two base classes the text interface lies at another address than the object. The
        // cast adjusts the pointer before it becomes void*; returning plain `this` would give
        // callers a wrong address.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface || t == QAccessible::ValueInterface)
            return nullptr;
        return QAccessibleWidget::interface_cast(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        s.editable = false;
        s.multiLine = true;
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return edit()->toPlainText();
        return QAccessibleWidget::text(t);
    }

    void setText(QAccessible::Text t, const QString &text) override
    {
        // The value is the program's alone; names and descriptions may be set.
        if (t != QAccessible::Value)
            QAccessibleWidget::setText(t, text);
    }

    // --- QAccessibleTextInterface: reading, selecting, moving the cursor ---

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // The edit has at most one selection, so an index other than 0 gets 0 and 0.
        const QTextCursor cursor = edit()->textCursor();
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }

    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }

    void addSelection(int startOffset, int endOffset) override
    {
        // Replaces the present selection, as the widget cannot hold two.
        setSelection(0, startOffset, endOffset);
    }

    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        // textCursor() returns a copy; changes to it reach the widget only through setTextCursor.
        QTextCursor cursor = edit()->textCursor();
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }

    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        // The first call sets the anchor, the second drags the caret. Offsets 8 and 3 leave the
        // caret at 3, and selection() reports 3 to 8.
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }

    int cursorPosition() const override { return edit()->textCursor().position(); }

    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }

    QString text(int startOffset, int endOffset) const override
    {
        const int start = clamped(startOffset);
        // With 10 characters, offsets 4 and 20 give mid(4, 6). Offsets 6 and 5 would give a length
        // of -1, which mid takes as "to the end", so negative lengths become 0.
        return edit()->toPlainText().mid(start, std::max(clamped(endOffset) - start, 0));
    }

    int characterCount() const override { return int(edit()->toPlainText().size()); }

    QRect characterRect(int offset) const override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(offset));
        QRect r = edit()->cursorRect(cursor);
        const QString all = edit()->toPlainText();
        // cursorRect is only as wide as the caret, so the character's advance replaces the width,
        // at least 1 for characters that have none. At the end of the text there is no character
        // and the caret's width stays.
        if (offset >= 0 && offset < all.size())
            r.setWidth(std::max(edit()->fontMetrics().horizontalAdvance(all.at(offset)), 1));
        return {edit()->viewport()->mapToGlobal(r.topLeft()), r.size()};
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        // A point outside the visible text area gives -1; otherwise cursorForPosition would return
        // the nearest character.
        if (!edit()->viewport()->rect().contains(local))
            return -1;
        return edit()->cursorForPosition(local).position();
    }

    void scrollToSubstring(int startIndex, int) override
    {
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(startIndex));
        const QRect r = edit()->cursorRect(cursor);
        if (!edit()->viewport()->rect().contains(r))
            edit()->ensureCursorVisible();
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // One plain font throughout: no runs of attributes to report.
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    // The upper bound is the count itself, since the caret may stand after the last character.
    // With 12 characters, -3 becomes 0 and 40 becomes 12.
    [[nodiscard]] int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// Qt calls this with the object's own class name and then those of its base classes, so subclasses
// of either box are covered too. Returning nullptr leaves the object to other factories and Qt's
// own.
QAccessibleInterface *boxFactory(const QString &className, QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    if (className == QLatin1String("QComboBox"))
        return new ComboBoxAccessible(widget);
    if (className == QLatin1String("ReadOnlyTextBox"))
        return new ReadOnlyTextAccessible(widget);
    return nullptr;
}

} // namespace

void installAccessibleBoxes()
{
    // The initializer of a local static runs once, so repeated calls from several widgets register
    // the factory a single time.
    static const bool installed = [] {
        QAccessible::installFactory(&boxFactory);
        return true;
    }();
    (void)installed;
}

ReadOnlyTextBox::ReadOnlyTextBox(QWidget *parent) : QPlainTextEdit(parent)
{
    // Registered here as well, so the box does not depend on another window having done it.
    installAccessibleBoxes();
    setReadOnly(true);
}

// Without this the focused inner field has no name of its own. The name is copied once: call it
// after setEditable and setAccessibleName, and again if the name changes. A fixed box has no field
// and is left alone.
void nameInnerField(QComboBox *box)
{
    if (QLineEdit *field = box->lineEdit())
        field->setAccessibleName(box->accessibleName());
}
