#include "ui/prompter.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace {

// A box as narrow as "Invalid Input" makes the window manager cut its title
// to "Reck... Tech": the box is made wide enough for the whole title, with
// room for the title bar's icon and buttons.
void keepTitleWhole(QMessageBox &box, const QString &title)
{
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    if (!grid)
        return;
    const QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    const int needed = QFontMetrics(titleFont).horizontalAdvance(title) * 5 / 4 + 160;
    grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

class DialogPrompter final : public Prompter {
public:
    MsgAnswer message(QWidget *parent, const MessageRequest &r) override
    {
        QMessageBox box(parent);
        box.setWindowTitle(r.title);
        // Texts carry names from the library and from imported files: a
        // title such as "<b>Area" is shown as typed, never as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(r.text);
        // Screen readers and automation read the text, not only the title.
        box.setAccessibleName(r.title);
        box.setAccessibleDescription(r.text);
        switch (r.icon) {
        case MsgIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgIcon::Exclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        }
        // Last: the icon and the buttons lay the box out afresh.
        if (r.buttons == MsgButtons::YesNo) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            keepTitleWhole(box, r.title);
            return box.exec() == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
        }
        box.setStandardButtons(QMessageBox::Ok);
        keepTitleWhole(box, r.title);
        box.exec();
        return MsgAnswer::Ok;
    }

    QString saveFileName(QWidget *parent, const SaveFileRequest &r) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilter(r.filter);
        dialog.setDefaultSuffix(r.defaultSuffix);
        // Overwriting silently is the documented behaviour of Save.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!r.folder.isEmpty())
            dialog.setDirectory(r.folder);
        if (!r.proposedName.isEmpty())
            dialog.selectFile(r.proposedName);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

    QString openFileName(QWidget *parent, const OpenFileRequest &r) override
    {
        QFileDialog dialog(parent);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilter(r.filter);
        if (!r.folder.isEmpty())
            dialog.setDirectory(r.folder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        return dialog.selectedFiles().constFirst();
    }

    bool setUpPrinter(QWidget *parent, QPrinter &printer) override
    {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

DialogPrompter g_dialogs;
Prompter *g_current = nullptr;

} // namespace

Prompter &prompter()
{
    return g_current ? *g_current : g_dialogs;
}

void setPrompter(Prompter *p)
{
    g_current = p;
}

MsgAnswer msgBox(QWidget *parent, const QString &text, MsgIcon icon, const QString &title,
                 MsgButtons buttons)
{
    return prompter().message(parent, MessageRequest{text, title, icon, buttons});
}
