/*
 * Builds the two dialog frames in code: each constructor stacks a stretching client area over a
 * row of buttons, so a derived form only has to fill ClientArea(). MakeButton creates and names
 * the buttons, and AddButtons then places them in the row. OK, Cancel and Close end the dialog
 * through done() with a modal result, while Start and Options get no click handler from the frame.
 */
#include "framework/forms/form_frames.h"

#include "framework/forms/form_buttons.h"
#include "platform/ui/modal.h"

#include <QBoxLayout>
#include <QPushButton>

TFormAnyDialog::TFormAnyDialog(QWidget *parent)
    : TFormAny(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint
                           | Qt::WindowContextHelpButtonHint)
{
    auto *layout = new QVBoxLayout(this);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("PnlClient"));
    // Stretch factor 1 gives the client area the spare height; the bottom panel is added without
    // one.
    layout->addWidget(m_client, 1);
    PnlBottom = new QWidget(this);
    PnlBottom->setObjectName(QStringLiteral("PnlBottom"));
    auto *bottom = new QHBoxLayout(PnlBottom);
    bottom->setContentsMargins(0, 0, 0, 0);
    PnlButtons = new QWidget(PnlBottom);
    PnlButtons->setObjectName(QStringLiteral("PnlButtons"));
    // The stretch comes before the buttons' panel and so pushes it to the right edge.
    bottom->addStretch();
    bottom->addWidget(PnlButtons);
    BtnOK = MakeButton(PnlButtons, QStringLiteral("BtnOK"), QStringLiteral("OK"), 10006);
    BtnOK->setDefault(true);
    BtnCancel = MakeButton(PnlButtons, QStringLiteral("BtnCancel"), QStringLiteral("Отмена"), 10007);
    AddButtons(PnlButtons, {BtnOK, BtnCancel});
    layout->addWidget(PnlBottom);
    connect(BtnOK, &QPushButton::clicked, this, [this] { done(mrOk); });
    connect(BtnCancel, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

TFormAnyAction::TFormAnyAction(QWidget *parent)
    : TFormAny(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    auto *layout = new QVBoxLayout(this);
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("PnlClient"));
    layout->addWidget(m_client, 1);
    PnlActionButtons = new QWidget(this);
    PnlActionButtons->setObjectName(QStringLiteral("PnlActionButtons"));
    // No help context is passed for these three buttons, so MakeButton leaves their "HelpContext"
    // property unset.
    BtnStart = MakeButton(PnlActionButtons, QStringLiteral("BtnStart"), QStringLiteral("З&апуск"));
    BtnStart->setToolTip(QStringLiteral("Начать процесс печати документа"));
    BtnStart->setDefault(true);
    BtnClose = MakeButton(PnlActionButtons, QStringLiteral("BtnClose"), QStringLiteral("Закрыть"));
    BtnClose->setToolTip(QStringLiteral("Закрыть окно печати документов"));
    BtnOptions = MakeButton(PnlActionButtons, QStringLiteral("BtnOptions"), QStringLiteral("&Дополнительно..."));
    BtnOptions->setToolTip(QStringLiteral("Задать параметры печати"));
    AddButtons(PnlActionButtons, {BtnStart, BtnClose, BtnOptions});
    layout->addWidget(PnlActionButtons);
    // Closing reports mrCancel, the same result as the Cancel button of TFormAnyDialog.
    connect(BtnClose, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

// ---- Forms with field-list editors ----
