#pragma once

// One running copy per user and settings home. The first copy holds a lock
// file and listens on a local socket; a later copy finds the lock taken, asks
// the running copy to come forward (or to open a bridge) and ends. The socket
// takes one line per connection: "ACTIVATE" or "GOTOBRIDGE <number>".

#include <QObject>
#include <QString>
#include <memory>

class QLocalServer;
class QLockFile;

class TInstanceGuard : public QObject
{
    Q_OBJECT
public:
    // `className` and `windowName` name the main window of the copy, as
    // ActivateAppWindow() looks for it.
    TInstanceGuard(const QString &className, const QString &windowName, QObject *parent = nullptr);
    ~TInstanceGuard() override;

    // True when this process now holds the lock (no other copy runs).
    bool TryAcquire();
    // Starts answering ActivateAppWindow() of later copies. Call after TryAcquire().
    bool Listen();

Q_SIGNALS:
    // A later copy asked this one to bring its main window to the front.
    void ActivateRequested();
    // A later copy or another program asked this one to open the bridge's passport.
    void GotoBridgeRequested(int bridgeNo);

private:
    void OnNewConnection();

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// True when a running copy whose main window has this class and title holds the lock of this user and
// settings home (the installer asks it before removing that copy's files).
bool InstanceLockHeld(const QString &className, const QString &windowName);

// The socket name both sides use.
QString InstanceServerName(const QString &className, const QString &windowName);

// Asks the running copy whose main window has this class and title to come
// forward. True when it answered within timeoutMs.
bool ActivateAppWindow(const QString &className, const QString &windowName, int timeoutMs = 2000);
// Asks the running copy to open the bridge (it also comes forward). True when it answered within timeoutMs.
bool SendGotoBridge(const QString &className, const QString &windowName, int bridgeNo, int timeoutMs = 2000);
// The bridge number of a "GOTOBRIDGE <n>" line (a signed 32-bit decimal number); false for any other line.
bool ParseGotoBridge(const QByteArray &line, int *bridgeNo);
