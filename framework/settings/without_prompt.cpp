#include "framework/settings/without_prompt.h"

#include "framework/settings/setting_override.h"

#include <QScopedValueRollback>

bool SilentPost = false;

void PostWithoutPrompt(TDataSet *dataSet)
{
    if (dataSet->State() == dsBrowse || dataSet->State() == dsInactive)
        return;
    const QScopedValueRollback silent(SilentPost, true);
    PostWithoutPrompt([dataSet] { dataSet->Post(); });
}

void CancelWithoutPrompt(TDataSet *dataSet)
{
    CancelWithoutPrompt([dataSet] { dataSet->Cancel(); });
}

void RefreshWithoutPrompt(TDataSet *dataSet)
{
    RefreshWithoutPrompt([dataSet] { dataSet->Refresh(); });
}

void PostWithoutPrompt(const std::function<void()> &work)
{
    const TSettingOverride autoPost(&TVelmarodConfig::AutoPost, &TVelmarodConfig::SetAutoPost, true);
    work();
}

void CancelWithoutPrompt(const std::function<void()> &work)
{
    const TSettingOverride confirm(&TVelmarodConfig::ConfirmCancel, &TVelmarodConfig::SetConfirmCancel, false);
    work();
}

void RefreshWithoutPrompt(const std::function<void()> &work)
{
    const TSettingOverride autoPost(&TVelmarodConfig::AutoPost, &TVelmarodConfig::SetAutoPost, true);
    const TSettingOverride confirm(&TVelmarodConfig::ConfirmCancel, &TVelmarodConfig::SetConfirmCancel, false);
    work();
}

TCancelUnposted::~TCancelUnposted()
{
    if (!m_dataSet || !m_dataSet->Editing())
        return;
    // A destructor must not throw; the error that ended the scope, if any, is the one to report, and a
    // cancel without the question has nothing of the user's to lose.
    try {
        CancelWithoutPrompt(m_dataSet);
    } catch (...) {
    }
}
