/*
 * Lets one process hold a lock file and answer one-line commands on a local socket, while other
 * processes test the lock or send commands. Lock path and socket name come from the same hashed
 * name, so both sides must pass the same class and window names. TryAcquire() has to succeed
 * before Listen(), which removes the socket file it finds under that name. Sending blocks the
 * caller; receiving is driven by Qt signals and needs a running event loop.
 */
#include "platform/shell/single_instance.h"

#include "platform/registry/registry.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace {
const QByteArray ActivateCommand = QByteArrayLiteral("ACTIVATE\n");
const QByteArray ActivateAnswer = QByteArrayLiteral("OK\n");
const QByteArray GotoBridgePrefix = QByteArrayLiteral("GOTOBRIDGE ");

// Sends one line and waits for the answer.
bool SendCommand(const QString &className, const QString &windowName, const QByteArray &command, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(InstanceServerName(className, windowName));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(command);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    // The answer may arrive in pieces, so wait for a whole line. A receiver that does not know the
    // command disconnects without answering; the wait then fails and the result is false.
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    return socket.readLine(64) == ActivateAnswer;
}
} // namespace

bool ParseGotoBridge(const QByteArray &line, int *bridgeNo)
{
    if (!line.startsWith(GotoBridgePrefix) || !line.endsWith('\n'))
        return false;
    // The final -1 drops the newline: "GOTOBRIDGE 42\n" has 14 bytes, 11 of them prefix, which
    // leaves 2 for "42".
    const QByteArray number = line.mid(GotoBridgePrefix.size(), line.size() - GotoBridgePrefix.size() - 1);
    // Digits only (a sign allowed): no blanks, no hex, nothing after the number.
    const qsizetype start = number.startsWith('-') ? 1 : 0;
    // The longest 32-bit number, "-2147483648", has 11 characters. The first test refuses an empty
    // number and a lone "-".
    if (number.size() <= start || number.size() > 11)
        return false;
    for (qsizetype i = start; i < number.size(); ++i)
        if (number.at(i) < '0' || number.at(i) > '9')
            return false;
    bool ok = false;
    // The length test still lets "2147483648" through; toInt() refuses it as out of range, and
    // *bridgeNo stays untouched.
    const int value = number.toInt(&ok);
    if (!ok)
        return false;
    *bridgeNo = value;
    return true;
}

QString InstanceServerName(const QString &className, const QString &windowName)
{
    // Per user and per settings home, so a test or `make run` home does not
    // meet the everyday copy; hashed to stay within the socket path limit.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The inputs and their order are part of the protocol: a copy that hashed them differently
    // would neither see the lock nor reach the socket.
    hash.addData(QByteArray::number(qulonglong(::getuid())));
    hash.addData(QDir::cleanPath(RegistryFolder()).toUtf8());
    hash.addData(className.toUtf8());
    hash.addData(windowName.toUtf8());
    return QStringLiteral("velmarod-") + QString::fromLatin1(hash.result().toHex().left(16));
}

namespace {
QString LockFilePath(const QString &name)
{
    return QDir::tempPath() + QLatin1Char('/') + name + QStringLiteral(".lock");
}
} // namespace

bool InstanceLockHeld(const QString &className, const QString &windowName)
{
    QLockFile lock(LockFilePath(InstanceServerName(className, windowName)));
    lock.setStaleLockTime(0);
    // The test takes the lock for a moment and gives it back at once.
    if (lock.tryLock(0)) {
        lock.unlock();
        return false;
    }
    // Other errors, such as a folder that cannot be written, count as "not held".
    return lock.error() == QLockFile::LockFailedError;
}

TInstanceGuard::TInstanceGuard(const QString &className, const QString &windowName, QObject *parent)
    : QObject(parent)
    , m_name(InstanceServerName(className, windowName))
{}

TInstanceGuard::~TInstanceGuard()
{
    // Runs before m_lock is destroyed, so this copy stops listening before another one can take
    // the lock and set up the same socket name.
    if (m_server)
        m_server->close();
}

bool TInstanceGuard::TryAcquire()
{
    m_lock = std::make_unique<QLockFile>(LockFilePath(m_name));
    // A lock left by a copy that died is taken over (QLockFile checks the pid).
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    // Keeps m_lock non-null only while the lock is held.
    m_lock.reset();
    return false;
}

bool TInstanceGuard::Listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &TInstanceGuard::OnNewConnection);
    }
    // We hold the lock, so a socket file still there belongs to a dead copy.
    QLocalServer::removeServer(m_name);
    return m_server->listen(m_name);
}

void TInstanceGuard::OnNewConnection()
{
    // Several connections may be waiting by the time the slot runs, so take them until none is
    // left.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // An incomplete line stays in the socket's buffer until more data arrives.
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(64);
            int bridgeNo = 0;
            if (line == ActivateCommand) {
                // Answer before emitting: a directly connected slot runs inside the emit, and a
                // slow one could outlast the sender's time-out.
                socket->write(ActivateAnswer);
                socket->flush();
                Q_EMIT ActivateRequested();
            } else if (ParseGotoBridge(line, &bridgeNo)) {
                socket->write(ActivateAnswer);
                socket->flush();
                Q_EMIT ActivateRequested();
                Q_EMIT GotoBridgeRequested(bridgeNo);
            }
            socket->disconnectFromServer();
        });
    }
}

bool ActivateAppWindow(const QString &className, const QString &windowName, int timeoutMs)
{
    return SendCommand(className, windowName, ActivateCommand, timeoutMs);
}

bool SendGotoBridge(const QString &className, const QString &windowName, int bridgeNo, int timeoutMs)
{
    return SendCommand(className, windowName, GotoBridgePrefix + QByteArray::number(bridgeNo) + '\n', timeoutMs);
}
