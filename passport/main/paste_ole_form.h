#pragma once

// An object form with a paste button for stored documents: the browser brings it up to date when the
// clipboard may have changed (a paste, link or delete, the program activated, a view change).
class IPasteOleForm
{
public:
    virtual void UpdatePasteOleButton() = 0;

protected:
    ~IPasteOleForm() = default;
};
