#pragma once

// Posting, cancelling and reading rows again without the user's questions: the settings AutoPost and
// ConfirmCancel are forced for the call and restored in every case. Main thread only.

#include "platform/db/dataset.h"

#include <functional>

// True only while PostWithoutPrompt posts a dataset: the row is the program's own, so the checks meant for
// the user's input stay quiet.
extern bool SilentPost;

// Posts (when editing) with AutoPost forced on and SilentPost set.
void PostWithoutPrompt(TDataSet *dataSet);
// Cancels with ConfirmCancel forced off.
void CancelWithoutPrompt(TDataSet *dataSet);
// Reads the rows again with AutoPost forced on and ConfirmCancel off: an edit under way is posted or
// dropped without a question.
void RefreshWithoutPrompt(TDataSet *dataSet);

// The same settings for work that posts, cancels or reads rows again by other routes (through an editor,
// several datasets at once). SilentPost stays as it is: the rows may be the user's.
void PostWithoutPrompt(const std::function<void()> &work);
void CancelWithoutPrompt(const std::function<void()> &work);
void RefreshWithoutPrompt(const std::function<void()> &work);

// Cancels the dataset's edit, without the question, when the scope ends and the dataset is still editing:
// an edit whose post failed or was never reached is not left behind. A posted (or deleted) row is left alone.
class TCancelUnposted
{
public:
    explicit TCancelUnposted(TDataSet *dataSet) noexcept
        : m_dataSet(dataSet)
    {}
    ~TCancelUnposted();
    TCancelUnposted(const TCancelUnposted &) = delete;
    TCancelUnposted &operator=(const TCancelUnposted &) = delete;

private:
    TDataSet *m_dataSet;
};
