/*
 * Runs the life of a classification dialog around the LoadData, SaveData and ClearData of its
 * descendants. The first show loads the data and compares the resulting wear with the stored one;
 * later changes go through Modified, and closing goes through done. The enabled state of BtnOK
 * doubles as the mark of unsaved changes, so whatever switches it also decides whether Cancel
 * asks. Write either stores the values at once or keeps them in m_kept for StoreValues, depending
 * on the context.
 */
#include "wear/classify/form_dmg_abstract.h"

#include "platform/text/cp1251.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const char *const DmgCancelQuestion = "Изменения будут потеряны!\r\rЗакрыть окно без сохранения изменений?";

} // namespace

void HoldStretchedHeading(QTableWidget *grid, int stretched)
{
    // The widths are measured once, here, so the headings and the sizes of the other columns must
    // be set before the call.
    if (!grid || !grid->horizontalHeaderItem(stretched))
        return;
    const QHeaderView *header = grid->horizontalHeader();
    QFont bold = header->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int heading = 0;
    // A heading may hold several lines; the widest one counts.
    for (const QString &line : grid->horizontalHeaderItem(stretched)->text().split(u'\n'))
        heading = std::max(heading, metrics.horizontalAdvance(line));
    heading += 2 * grid->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    int others = 0;
    for (int column = 0; column < grid->columnCount(); ++column)
        if (column != stretched && !grid->isColumnHidden(column))
            others += header->sectionSize(column);
    // With other columns of 200, a heading of 102, a frame of 1 and a scroll bar of 16 the minimum
    // is 200 + 102 + 2 + 16 = 320. The scroll bar counts even while hidden, so its appearance does
    // not squeeze the heading.
    grid->setMinimumWidth(others + heading + 2 * grid->frameWidth() + grid->verticalScrollBar()->sizeHint().width());
}

void HoldWrappedText(QLabel *label, int chars)
{
    // 60 characters averaging 7 pixels give a width of 420. The text and the font must be set
    // beforehand, as later changes are not followed.
    const int width = chars * label->fontMetrics().averageCharWidth();
    label->setMinimumSize(width, label->heightForWidth(width));
}

TFormDmgAbstract::TFormDmgAbstract(TDmgDialogContext context, QWidget *parent)
    : QDialog(parent, DialogWindowFlags() | Qt::WindowMaximizeButtonHint)
    , m_context(std::move(context))
{
    auto *layout = new QVBoxLayout(this);
    m_client = new QVBoxLayout;
    layout->addLayout(m_client, 1);
    auto *bottom = new QHBoxLayout;
    LabelFile = new QLabel(this);
    LabelFile->setObjectName(QStringLiteral("LabelFile"));
    LabelFile->setToolTip(QStringLiteral("Двойной щелчок открывает файл для просмотра"));
    // QLabel has no double-click signal, so eventFilter catches the event.
    LabelFile->installEventFilter(this);
    bottom->addWidget(LabelFile, 1);
    BtnClear = new QPushButton(QStringLiteral("О&чистить"), this);
    BtnClear->setObjectName(QStringLiteral("BtnClear"));
    BtnOK = new QPushButton(QStringLiteral("OK"), this);
    BtnOK->setObjectName(QStringLiteral("BtnOK"));
    BtnCancel = new QPushButton(QStringLiteral("Отмена"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    // Enter does not close the dialog: no button is the default one.
    for (QPushButton *button : {BtnClear, BtnOK, BtnCancel}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        bottom->addWidget(button);
    }
    layout->addLayout(bottom);
    // Both buttons stay off until FirstShow knows the wear.
    BtnOK->setEnabled(false);
    BtnClear->setEnabled(false);
    ConnectGuarded(BtnOK, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    ConnectGuarded(BtnCancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    ConnectGuarded(BtnClear, &QPushButton::clicked, this, [this] {
        // The data is cleared first, because Modified takes the state of BtnClear from the wear
        // that GetDamage then gives.
        ClearData();
        Modified();
    });
    resize(760, 520);
}

void TFormDmgAbstract::SetDmgFileName(const QString &path)
{
    m_fileName = path;
    LabelFile->setText(QDir::toNativeSeparators(path));
}

void TFormDmgAbstract::ShowDamage(int, double value)
{
    // The base ignores the kind. An override has to call this one, or UpdateClear no longer
    // switches the button.
    BtnClear->setEnabled(value != 0);
}

QByteArray TFormDmgAbstract::ReadDmgBytes(const QString &path) const
{
    const QFileInfo info(path);
    // The empty path needs its own test, since it would otherwise resolve to the current folder,
    // which exists. The folder is tested before the file so that the two faults get different
    // kinds.
    if (path.isEmpty() || !info.absoluteDir().exists())
        throw EDmgFileError(TDmgFileErrorKind::FolderInvalid, QStringLiteral("Неверное имя файла"));
    if (!info.isFile())
        throw EDmgFileError(TDmgFileErrorKind::FileMissing, QStringLiteral("Файл не найден"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EDmgFileError(TDmgFileErrorKind::Malformed, file.errorString());
    return file.readAll();
}

void TFormDmgAbstract::Modified()
{
    BtnOK->setEnabled(true);
    UpdateClear();
}

void TFormDmgAbstract::UpdateClear()
{
    ShowDamage(1, GetDamage(1));
}

void TFormDmgAbstract::Write(const TDmgDialogWrite &write)
{
    if (m_context.KeepWrite) {
        // A later OK replaces the values kept before.
        m_kept = write;
        return;
    }
    WriteDmgDialogValues(m_context.Db, m_context.Key, write);
    if (m_context.AfterSave)
        m_context.AfterSave();
}

void TFormDmgAbstract::StoreValues()
{
    // Without an OK there is nothing to store, and a second call after a successful one does
    // nothing.
    if (!m_kept)
        return;
    WriteDmgDialogValues(m_context.Db, m_context.Key, *m_kept);
    // Dropped only after the write succeeded: if it throws, the values remain for another attempt.
    m_kept.reset();
    if (m_context.AfterSave)
        m_context.AfterSave();
}

void TFormDmgAbstract::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Show events come again, for instance when a hidden dialog is shown once more; loading then
    // would overwrite the user's edits.
    if (m_shown)
        return;
    m_shown = true;
    Guard(this, &TFormDmgAbstract::FirstShow);
}

void TFormDmgAbstract::FirstShow()
{
    {
        const QScopedValueRollback loading(m_loading, true);
        LoadData();
    }
    const double wear = GetDamage(1);
    BtnClear->setEnabled(wear != 0);
    // Runs after loading, so it overrides any state the loading left. Stored 10 and computed 12.5
    // turn OK on, and Cancel will ask even though nothing was typed; equal values leave it off.
    BtnOK->setEnabled(!m_context.StoredWear || *m_context.StoredWear != wear);
}

void TFormDmgAbstract::done(int result)
{
    Guard(this, [this, result] {
        if (result == QDialog::Accepted) {
            // An exception here skips QDialog::done below, which is what keeps the dialog open.
            SaveData();
        } else if (BtnOK->isEnabled()) {
            // Esc and the window's close button arrive here too, through QDialog::reject. The
            // second button, No, is the default, and both No and Cancel keep the dialog open.
            const int answer = ShowMessageBox(QString::fromUtf8(DmgCancelQuestion), QStringLiteral("Отмена изменений"),
                                              MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2);
            if (answer != IDYES)
                return;
        }
        QDialog::done(result);
    });
}

bool TFormDmgAbstract::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LabelFile && event->type() == QEvent::MouseButtonDblClick) {
        Guard(this, &TFormDmgAbstract::ShowFileViewer);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFormDmgAbstract::ShowFileViewer()
{
    // The file is read again from disk, independently of what the descendant has loaded.
    QFile file(m_fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        ShowMessageBox(QStringLiteral("Не удается открыть файл %1.").arg(QDir::toNativeSeparators(m_fileName)),
                       QStringLiteral("Ошибка"), MB_OK | MB_ICONERROR);
        return;
    }
    QDialog viewer(this, DialogWindowFlags() | Qt::WindowMaximizeButtonHint);
    viewer.setObjectName(QStringLiteral("DmgFileViewer"));
    viewer.setWindowTitle(QDir::toNativeSeparators(m_fileName));
    auto *layout = new QVBoxLayout(&viewer);
    auto *text = new QPlainTextEdit(&viewer);
    text->setObjectName(QStringLiteral("DmgFileText"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString content = Cp1251Decode(file.readAll());
    content.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text->setPlainText(content);
    layout->addWidget(text);
    // The size the window takes when the user leaves the maximized state.
    viewer.resize(800, 600);
    viewer.setWindowState(Qt::WindowMaximized);
    ExecModal(&viewer);
}
