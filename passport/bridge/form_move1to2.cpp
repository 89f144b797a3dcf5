/*
 * Builds the three-button question about copying one field and runs it modally. Each button ends
 * the dialog with its own result code, and AskMoveField reduces every other ending to a cancel, so
 * the caller has just four answers to handle.
 */
#include "passport/bridge/form_move1to2.h"

#include "platform/ui/modal.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TFormMove1To2::TFormMove1To2(QWidget *parent)
    : TFormAny(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint)
{
    setObjectName(QStringLiteral("FormMove1To2"));
    setWindowTitle(QStringLiteral("Перенос одинаковых данных"));
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Перенос одинаковых данных из формы 1 в форму 2"), this);
    heading->setObjectName(QStringLiteral("LabelHeading"));
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);

    LabelFieldName = new QLabel(this);
    LabelFieldName->setObjectName(QStringLiteral("LabelFieldName"));
    LabelFieldName->setAlignment(Qt::AlignCenter);
    LabelFieldName->setWordWrap(true);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(16);
    LabelFieldName->setFont(font);
    LabelFieldName->setMinimumHeight(60);
    layout->addWidget(LabelFieldName, 1);

    auto *buttons = new QHBoxLayout;
    // The button pointer is taken by reference so that the member itself is filled, while the
    // result is captured by value: the click comes long after this call has returned.
    auto addButton = [&](QPushButton *&button, const char *name, const QString &text, int result) {
        button = new QPushButton(text, this);
        button->setObjectName(QLatin1String(name));
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, result] { done(result); });
    };
    addButton(BtnYes, "BtnYes", QStringLiteral("&Да"), mrYes);
    addButton(BtnNo, "BtnNo", QStringLiteral("&Нет"), mrNo);
    addButton(BtnAll, "BtnAll", QStringLiteral("&Все поля"), mrAll);
    BtnYes->setDefault(true);
    layout->addLayout(buttons);
    resize(420, 180);
}

int AskMoveField(QWidget *parent, const QString &fieldCaption)
{
    // The unique_ptr deletes the dialog at the end of the call, even after an exception, instead
    // of leaving it to its parent.
    auto form = std::make_unique<TFormMove1To2>(parent);
    form->LabelFieldName->setText(fieldCaption);
    const int result = ExecModal(form.get());
    // Closing by Esc or the window's cross gives QDialog's own reject code, which becomes mrCancel
    // here.
    return result == mrYes || result == mrNo || result == mrAll ? result : int(mrCancel);
}
