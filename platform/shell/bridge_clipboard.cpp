#include "platform/shell/bridge_clipboard.h"

void TClipboardBridge::CutBridges(const QList<qint32> &, qint32, qint32, const QString &) {}

void TClipboardBridge::CopyBridges(const QList<qint32> &, qint32, qint32, const QString &) {}

std::optional<TBridgeClipRec> TClipboardBridge::GetBridges() const
{
    return std::nullopt;
}

QString TClipboardBridge::Text() const
{
    return {};
}

void TClipboardBridge::ClearBridges() {}

TClipboardBridge *ClipboardBridge()
{
    static TClipboardBridge clipboard;
    return &clipboard;
}
