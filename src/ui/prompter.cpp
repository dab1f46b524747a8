#include "ui/prompter.h"

#include "data/serverlocation.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>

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

    std::optional<QString> chooseLibrary(QWidget *parent, const QString &current) override
    {
        QDialog dialog(parent);
        dialog.setObjectName(QStringLiteral("dlgOpenLibrary"));
        dialog.setWindowTitle(QStringLiteral("Open Library"));
        dialog.setAccessibleName(dialog.windowTitle());

        auto *label = new QLabel(
            QStringLiteral("&Library: a database file, or a PostgreSQL database named by its\n"
                           "address, such as postgresql://user@host:5432/dbname?sslmode=require"),
            &dialog);
        auto *field = new QLineEdit(current, &dialog);
        field->setObjectName(QStringLiteral("txtLibrary"));
        field->setAccessibleName(QStringLiteral("Library"));
        field->setAccessibleDescription(
            QStringLiteral("A database file's path or a PostgreSQL address"));
        field->setMinimumWidth(field->fontMetrics().averageCharWidth() * 60);
        label->setBuddy(field);
        auto *browse = new QPushButton(QStringLiteral("&Browse..."), &dialog);
        browse->setObjectName(QStringLiteral("cmdBrowse"));
        browse->setAccessibleName(QStringLiteral("Browse"));
        browse->setAccessibleDescription(QStringLiteral("Choose a database file"));
        browse->setAutoDefault(false);
        auto *buttons =
            new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
        QPushButton *ok = buttons->button(QDialogButtonBox::Ok);
        ok->setObjectName(QStringLiteral("cmdOK"));
        ok->setAccessibleName(QStringLiteral("OK"));
        QPushButton *cancel = buttons->button(QDialogButtonBox::Cancel);
        cancel->setObjectName(QStringLiteral("cmdCancel"));
        cancel->setAccessibleName(QStringLiteral("Cancel"));

        auto *grid = new QGridLayout(&dialog);
        grid->addWidget(label, 0, 0, 1, 2);
        grid->addWidget(field, 1, 0);
        grid->addWidget(browse, 1, 1);
        grid->addWidget(buttons, 2, 0, 1, 2);

        // Blank is no library at all: nothing to open.
        auto enableOk = [ok, field] { ok->setEnabled(!field->text().trimmed().isEmpty()); };
        enableOk();
        QObject::connect(field, &QLineEdit::textChanged, &dialog, enableOk);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
        QObject::connect(browse, &QPushButton::clicked, &dialog, [&dialog, field] {
            // Opens where the file in the field lies, so a neighbour is a
            // click away.
            const QString typed = field->text().trimmed();
            const QString folder = typed.isEmpty() || ServerLocation::isServer(typed)
                                       ? QString()
                                       : QFileInfo(typed).absolutePath();
            const QString path = prompter().openFileName(
                &dialog, {QStringLiteral("Reckora libraries (*.mdb);;All files (*)"), folder});
            if (!path.isEmpty())
                field->setText(QDir::toNativeSeparators(path));
            field->setFocus();
        });
        field->selectAll();
        field->setFocus();
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return field->text().trimmed();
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

Prompter &dialogPrompter()
{
    return g_dialogs;
}

MsgAnswer msgBox(QWidget *parent, const QString &text, MsgIcon icon, const QString &title,
                 MsgButtons buttons)
{
    return prompter().message(parent, MessageRequest{text, title, icon, buttons});
}
