/*
 * Serves small program-wide needs: message and help calls, cursor moves, rounding, number and text
 * forms, length-prefixed stream fields, and finding files whose stored paths name Windows drives.
 * State that outlives a call sits in function-local statics, each reached through a
 * reference-returning helper, so it is built on first use and the public getters and setters work
 * on one shared object. Drive lookups depend on that state: SetDriveTable must run first, because
 * FindFileOnDrives and GetDriveLetters read the table it stores. The stream readers and writers
 * form pairs that agree on byte order and length prefix, and raise an exception on short
 * transfers.
 */
#include "framework/routines/utils.h"
#include "platform/ui/message_box.h"

#include "platform/base/exceptions.h"
#include "platform/text/cp1251.h"
#include "platform/text/format.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QIODevice>
#include <QWhatsThis>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

QString &MainDatabaseNameVar()
{
    static QString name = QStringLiteral("Velmarod");
    return name;
}

QString &ApplicationHintVar()
{
    static QString hint;
    return hint;
}

TControlHelpHandler &ControlHelpHandler()
{
    static TControlHelpHandler handler;
    return handler;
}

QPoint &SavedCursorPos()
{
    static QPoint pos;
    return pos;
}

QList<TDriveInfo> &DriveTableVar()
{
    static QList<TDriveInfo> drives;
    return drives;
}

const QString &ReadErrorText()
{
    static const QString text = QStringLiteral("Не могу прочитать данные");
    return text;
}

// CR and LF are left out on purpose: the trims remove them only as a pair, so each trim tests for
// the pair itself.
bool IsBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

// The hit test of ControlAtScreenPoint.
bool HoldsScreenPoint(const QWidget *w, QPoint screenPoint)
{
    // isVisible is also false when an ancestor is hidden. The point is mapped into the widget's
    // own coordinates because rect() starts at 0,0.
    return w->isVisible() && !w->testAttribute(Qt::WA_TransparentForMouseEvents)
           && w->rect().contains(w->mapFromGlobal(screenPoint));
}

bool IsBevel(const QWidget *w)
{
    // A frame without the property yields an invalid variant, which reads as false, so an ordinary
    // QFrame still takes part in the hit test.
    return qobject_cast<const QFrame *>(w) && w->property("Bevel").toBool();
}

QByteArray ReadExactly(QIODevice &stream, qint64 size)
{
    // read gives fewer bytes at the end of the stream and an empty array on error; the size check
    // catches both. Bytes already consumed are not put back.
    QByteArray bytes = stream.read(size);
    if (bytes.size() != size)
        throw Exception(ReadErrorText());
    return bytes;
}

void WriteAll(QIODevice &stream, const QByteArray &bytes)
{
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Не могу записать данные"));
}

qint64 MemInfoKilobytes(const QByteArray &memInfo, const QByteArray &key)
{
    for (const QByteArray &line : memInfo.split('\n')) {
        // The colon is part of the match, so a key that is only the beginning of a longer name
        // does not match that line.
        if (!line.startsWith(key + ':'))
            continue;
        // "MemAvailable:   123456 kB"
        const QList<QByteArray> parts = line.mid(key.size() + 1).simplified().split(' ');
        bool ok = false;
        // value(0) gives an empty array when nothing follows the colon; the conversion then fails
        // and the result is 0, the same as for a missing key.
        const qint64 value = parts.value(0).toLongLong(&ok);
        return ok ? value : 0;
    }
    return 0;
}

bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// "X:\..." or "X:/...", and the bare "X:".
bool IsDrivePath(const QString &path)
{
    // The size test comes first so that both at() calls stay in range. The limit of 128 keeps
    // isLetter to Latin letters: a Cyrillic letter before a colon is no drive.
    return path.size() >= 2 && path.at(1) == u':' && path.at(0).isLetter() && path.at(0).unicode() < 128;
}

// The letter must be passed in upper case, since only the table's side is converted. The first
// entry with the letter wins, and an entry with an empty root looks the same to the caller as no
// entry.
QString DriveRoot(QChar letter)
{
    for (const TDriveInfo &drive : DriveTableVar())
        if (drive.letter.toUpper() == letter)
            return drive.root;
    return {};
}

} // namespace

// ---- Program-wide variables ----

const QString &MainDatabaseName()
{
    return MainDatabaseNameVar();
}

void ClearMainDatabaseName()
{
    MainDatabaseNameVar().clear();
}

const QString &ApplicationHint()
{
    return ApplicationHintVar();
}

void SetApplicationHint(const QString &hint)
{
    ApplicationHintVar() = hint;
}

// ---- Messages, cursor and help ----

void ShowUnfinishedNotice()
{
    ShowMessageBox(QStringLiteral("Срочно доделать..."), QStringLiteral("Требуется доработка"),
                   MB_OK | MB_ICONINFORMATION);
}

QString ContextHelpPrompt()
{
    return QStringLiteral("Подведите курсор к интересующему объекту и нажмите левую кнопку мышки");
}

void StartContextHelpMode(QWidget *window)
{
    // What's This mode is application-wide in Qt; the window only says who asked.
    Q_UNUSED(window);
    SetApplicationHint(ContextHelpPrompt());
    QWhatsThis::enterWhatsThisMode();
}

int GetHelpContextOf(const QWidget *control)
{
    if (!control)
        return 0;
    // The presence of the property decides, not its value: a HelpContext of 0 still hides the Tag
    // and leaves the control without help.
    const QVariant context = control->property("HelpContext");
    if (context.isValid())
        return context.toInt();
    return control->property("Tag").toInt();
}

void SetControlHelpHandler(TControlHelpHandler handler)
{
    ControlHelpHandler() = std::move(handler);
}

void ShowControlHelp(QWidget *control)
{
    // isHidden looks at the control's own flag; a control that is invisible only because its
    // parent is hidden passes this test.
    if (!control || control->isHidden())
        return;
    const int context = GetHelpContextOf(control);
    // Calling an empty std::function would throw, so the handler is tested before the call.
    if (context != 0 && ControlHelpHandler())
        ControlHelpHandler()(context, control);
}

QWidget *ControlAtScreenPoint(QWidget *start, QPoint screenPoint)
{
    // The only way to a null result: once the start widget holds the point, the loop returns it or
    // one of its descendants.
    if (!start || !HoldsScreenPoint(start, screenPoint))
        return nullptr;
    QWidget *current = start;
    for (;;) {
        QWidget *next = nullptr;
        // children() also lists layouts, timers and other plain objects, which the cast drops.
        // Child windows are skipped because they are placed on the screen independently of this
        // widget. The first match wins, even if a later sibling is drawn over it.
        for (QObject *object : current->children()) {
            auto *child = qobject_cast<QWidget *>(object);
            if (!child || child->isWindow() || IsBevel(child))
                continue;
            if (HoldsScreenPoint(child, screenPoint)) {
                next = child;
                break;
            }
        }
        if (!next)
            return current;
        current = next;
    }
}

bool IsControlShowing(const QWidget *control)
{
    // Up to the control's window: a dialog does not depend on its owner.
    for (const QWidget *w = control; w; w = w->parentWidget()) {
        // Each level's own flag is tested, the window's included, before the walk stops at that
        // window.
        if (w->isHidden())
            return false;
        if (w->isWindow())
            break;
    }
    return control != nullptr;
}

void SetRedraw(QWidget *window, bool redraw)
{
    if (window)
        window->setUpdatesEnabled(redraw);
}

QPoint CenterCursorOnControl(QWidget *control)
{
    if (!control)
        return QCursor::pos();
    // A control of 100 by 20 pixels gives the local point (49, 10).
    const QPoint point = control->mapToGlobal(QPoint(control->width() / 2 - 1, control->height() / 2));
    QCursor::setPos(point);
    return point;
}

void SaveCursorPos()
{
    SavedCursorPos() = QCursor::pos();
}

void RestoreCursorPos()
{
    // Without an earlier SaveCursorPos the stored point is the default (0, 0), and the cursor goes
    // there.
    QCursor::setPos(SavedCursorPos());
}

qint32 UpDownScreenPoint(QWidget *upDown, int flag)
{
    if (flag != 1 || !upDown)
        return 0;
    // pos() is relative to the parent, so the parent does the mapping; without a parent it is a
    // screen position already.
    const QPoint inParent = upDown->pos() + QPoint(1, 1);
    const QPoint screen = upDown->parentWidget() ? upDown->parentWidget()->mapToGlobal(inParent) : inParent;
    // Masking x keeps the sign bits of a negative x out of the half that holds y. For x = 300 and
    // y = 200 the result is 200 * 65536 + 300 = 13107500.
    const quint32 packed = (quint32(screen.y()) << 16) | (quint32(screen.x()) & 0xFFFFu);
    return qint32(packed);
}

QString FormatMemoryStatus()
{
    QByteArray memInfo;
    QFile file(QStringLiteral("/proc/meminfo"));
    // If the file can't be opened the text stays empty and both figures come out as 0.
    if (file.open(QIODevice::ReadOnly))
        memInfo = file.readAll();
    const qint64 available = MemInfoKilobytes(memInfo, "MemAvailable");
    const qint64 swapFree = MemInfoKilobytes(memInfo, "SwapFree");
    return Format(QStringLiteral("Память: %d и %d"), {QVariant(available), QVariant(swapFree)});
}

void AbortWithCode(int code)
{
    throw EAbort(code);
}

QString IntArrayToText(const QList<qint32> &values)
{
    QString text;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            text += u',';
        text += QString::number(values.at(i));
    }
    return text;
}

// ---- Numbers and texts ----

double RoundToDecimals(int digits, double x)
{
    // Nine is the limit because 10^9 is the largest power of ten a qint32 holds. The bias lifts
    // halves that binary storage puts just below the middle: 1.005 to 2 digits becomes 100.50001,
    // then 101, then 1.01, where the plain product would round to 100.
    digits = std::clamp(digits, 0, 9);
    qint32 scale = 1;
    for (int i = 0; i < digits; ++i)
        scale *= 10;
    // std::nearbyint rounds half to even in the default rounding mode.
    return std::nearbyint((x + 0.0000001) * scale) / scale;
}

double RoundToSignificant(int n, double x)
{
    // Written as a negation so that NaN leaves here too.
    if (!(x > 0))
        return x;
    // A scale up to this bound can be multiplied by ten once more without overflow; both loops
    // below test it before they multiply.
    constexpr qint64 maxScale = std::numeric_limits<qint64>::max() / 10;
    qint64 scale = 1;
    // Integer digits use up part of n, and what is left sets the scale. With n = 4 and x = 123.456
    // the loop lowers n to 1 and the increment makes it 2, so the scale becomes 10 and the result
    // is 1235 / 10 = 123.5.
    if (x > 1) {
        // Powers of ten as doubles: counting the integer digits of a huge x must not overflow.
        for (double c = 1; x / c > 1; c *= 10)
            --n;
        ++n;
    } else {
        // Leading zeros after the point are not significant, so the scale first grows until x *
        // scale reaches 1. With n = 2 and x = 0.01234 it stops at 100, the next loop makes it
        // 1000, and the result is 12 / 1000 = 0.012.
        while (x * double(scale) < 1) {
            if (scale > maxScale)
                return x; // too small to scale in 64 bits
            scale *= 10;
        }
    }
    // If the integer digits have used up n, the loop does not run and the scale stays 1: 1234 with
    // n = 2 remains 1234.
    for (; n > 1; --n) {
        if (scale > maxScale)
            return x; // more digits than the scale can hold: nothing to round
        scale *= 10;
    }
    return std::nearbyint(x * double(scale)) / double(scale);
}

int CompareSignificant(int n, double a, double b)
{
    // Values that differ only beyond the n digits count as equal: 1.234 and 1.2341 with n = 3 both
    // become 1.23 and give 0.
    const double ra = RoundToSignificant(n, a);
    const double rb = RoundToSignificant(n, b);
    if (ra < rb)
        return -1;
    if (ra > rb)
        return 1;
    return 0;
}

QString FormatFixedTrimmed(int digits, double x)
{
    QString text = FloatToStrFixed(x, digits);
    const QChar separator = DecimalSeparator();
    // Trim only a plain fraction: the zeros of an exponent ("1,0E+020") stay.
    if (!text.contains(separator) || text.contains(u'E') || text.contains(u'e'))
        return text;
    // The text is known to hold a separator here, so the zero loop stops there at the latest and
    // zeros of the integer part survive: "100,00" becomes "100".
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == u'0')
        --end;
    if (end > 0 && text.at(end - 1) == separator)
        --end;
    text.truncate(end);
    return text;
}

QString FloatToDotText(double x)
{
    if (std::fabs(x) < 0.0001)
        return QStringLiteral("0");
    // The general form of FloatToStr (15 significant digits, "1E15"), only with a point.
    return FloatToStr(x, u'.');
}

bool NormalizeDecimalText(QString &text)
{
    // The scan only remembers where the separator is; the text is changed after every character
    // has passed. An empty text and a lone separator are both accepted.
    qsizetype separatorAt = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9')
            continue;
        if ((c == u',' || c == u'.') && separatorAt < 0) {
            separatorAt = i;
            continue;
        }
        return false;
    }
    if (separatorAt >= 0)
        text[separatorAt] = DecimalSeparator();
    return true;
}

qint32 HexToInt(const QString &text)
{
    // Longer input would push its leading digits out of the 32 bits. An empty text runs through
    // the loop zero times and also gives 0.
    if (text.size() > 8)
        return 0;
    quint32 value = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        quint32 digit;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        else if (u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else
            return 0;
        // Each digit moves the earlier ones up four bits: "1F" gives 1, then 16 | 15 = 31. With
        // eight digits the top bit becomes the sign, so "FFFFFFFF" returns -1.
        value = (value << 4) | digit;
    }
    return qint32(value);
}

QChar PluralDigit(qint64 n)
{
    const QString digits = QString::number(n);
    // A tens digit of 1 marks the teens: 112 gives '0', while 21 gives '1'. A minus sign in that
    // place is not '1', so -1 is treated like 1.
    if (digits.size() >= 2 && digits.at(digits.size() - 2) == u'1')
        return u'0';
    return digits.back();
}

QString PluralNoun(const QString &word, qint64 n)
{
    // The endings are appended to the word unchanged, so it must be a noun that takes them
    // directly. 21 keeps the word, 3 adds "а", and both 5 and 12 add "ов".
    const QChar digit = PluralDigit(n);
    if (digit == u'1')
        return word;
    if (digit >= u'2' && digit <= u'4')
        return word + u'а';
    return word + QStringLiteral("ов");
}

QString LineBreaksToBlanks(const QString &text)
{
    // Most texts have neither; they are returned shared, without a copy.
    if (!text.contains(u'\t') && !text.contains(u'\r'))
        return text;
    QString result = text;
    for (qsizetype i = 0; i < result.size(); ++i) {
        if (result.at(i) == u'\t') {
            result[i] = u' ';
        } else if (result.at(i) == u'\r' && i + 1 < result.size() && result.at(i + 1) == u'\n') {
            // Two characters are replaced by two, so positions computed on the original text still
            // fit the result. A lone CR or LF is kept.
            result[i] = u' ';
            result[i + 1] = u' ';
            ++i;
        }
    }
    return result;
}

QString DeleteBlanks(const QString &text)
{
    QString result = text;
    result.remove(u' ');
    return result;
}

QString TrimLeadingBlanks(const QString &text)
{
    qsizetype start = 0;
    for (;;) {
        // Blanks and line ends may alternate, so both are tried again after each step; the bounds
        // are tested before each character is read.
        if (start < text.size() && IsBlankOrTab(text.at(start)))
            ++start;
        else if (start + 1 < text.size() && text.at(start) == u'\r' && text.at(start + 1) == u'\n')
            start += 2;
        else
            break;
    }
    return text.mid(start);
}

QString TrimTrailingBlanks(const QString &text)
{
    qsizetype end = text.size();
    for (;;) {
        if (end > 0 && IsBlankOrTab(text.at(end - 1)))
            --end;
        else if (end > 1 && text.at(end - 2) == u'\r' && text.at(end - 1) == u'\n')
            end -= 2;
        else
            break;
    }
    return end == 0 ? text : text.left(end);
}

bool TrimBlanksInPlace(QString &text)
{
    const qsizetype length = text.size();
    // The leading trim runs first, so a text of blanks alone reaches the trailing trim already
    // empty and ends up empty.
    text = TrimTrailingBlanks(TrimLeadingBlanks(text));
    return text.size() != length;
}

QString ConvertCrLfToVT(const QString &text)
{
    return ReplaceAll(text, QStringLiteral("\r\n"), QString(QChar(11)));
}

QString ReplaceAll(const QString &text, const QString &oldText, const QString &newText)
{
    // An empty search text would match at every position without moving forward, and the loop
    // would not end.
    if (oldText.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    // The search resumes behind the match in the source text: "aaa" with "aa" replaced by "b"
    // gives "ba".
    for (qsizetype at; (at = text.indexOf(oldText, from)) >= 0; from = at + oldText.size()) {
        result += QStringView(text).mid(from, at - from);
        result += newText;
    }
    result += QStringView(text).mid(from);
    return result;
}

double MidspanMomentOrdinate(double x, double l)
{
    // For l = 30, x = 12 gives 6 and x = 20 gives 5, with the peak of l / 4 = 7.5 in the middle. A
    // length of 0 or below has no inside and gives 0.
    if (x > 0 && x < l)
        return 0.5 * std::min(x, l - x);
    return 0;
}

// ---- Streams ----

quint16 ReadStreamWord(QIODevice &stream)
{
    const QByteArray bytes = ReadExactly(stream, 2);
    // Low byte first. The casts to quint8 keep a byte above 127 from being sign-extended into the
    // high half: 0x34, 0x12 reads as 0x1234.
    return quint16(quint8(bytes[0]) | (quint8(bytes[1]) << 8));
}

void WriteStreamWord(QIODevice &stream, quint16 value)
{
    const char bytes[2] = {char(value & 0xFF), char(value >> 8)};
    WriteAll(stream, QByteArray(bytes, 2));
}

QString ReadStreamString(QIODevice &stream, bool shortLen)
{
    qint32 length;
    if (shortLen) {
        length = quint8(ReadExactly(stream, 1)[0]);
    } else {
        const QByteArray bytes = ReadExactly(stream, 4);
        length = qint32(quint32(quint8(bytes[0])) | (quint32(quint8(bytes[1])) << 8) | (quint32(quint8(bytes[2])) << 16)
                        | (quint32(quint8(bytes[3])) << 24));
    }
    // Tested before the read, so that a damaged length doesn't request a huge block. A zero or
    // negative length gives an empty string and reads nothing more.
    if (length > 100000)
        throw Exception(ReadErrorText());
    if (length <= 0)
        return {};
    return Cp1251Decode(ReadExactly(stream, length));
}

void WriteStreamString(QIODevice &stream, const QString &text, bool shortLen)
{
    QByteArray bytes = Cp1251Encode(text);
    QByteArray length;
    if (shortLen) {
        // The cut is made on encoded bytes, so the count fits its single byte. Windows-1251 has
        // one byte per character, so no character is split.
        bytes.truncate(255);
        length.append(char(bytes.size()));
    } else {
        const quint32 size = quint32(bytes.size());
        // Least significant byte first, as ReadStreamString expects: 300 is written as 2C 01 00
        // 00.
        for (int shift = 0; shift < 32; shift += 8)
            length.append(char((size >> shift) & 0xFF));
    }
    WriteAll(stream, length + bytes);
}

// ---- Files, drives, objects ----

void SetDriveTable(const QList<TDriveInfo> &drives)
{
    DriveTableVar() = drives;
}

const QList<TDriveInfo> &DriveTable()
{
    return DriveTableVar();
}

QString GetDriveLetters(const QList<int> &types)
{
    QString letters;
    for (const TDriveInfo &drive : DriveTableVar()) {
        const QChar letter = drive.letter.toUpper();
        // Several entries may share a letter; it is listed once if any of them has a wanted type.
        if (types.contains(drive.type) && !letters.contains(letter))
            letters += letter;
    }
    std::sort(letters.begin(), letters.end());
    return letters;
}

QString FindFileOnDrives(const QString &fileName)
{
    if (fileName.isEmpty())
        return {};
    if (!IsDrivePath(fileName))
        return FileExists(fileName) ? fileName : QString();

    // Dropping "X:" leaves the path below the drive. With D mapped to /mnt/d, "D:\Docs\a.doc"
    // becomes /mnt/d//Docs/a.doc, and cleanPath removes the double slash.
    QString rest = fileName.mid(2);
    rest.replace(u'\\', u'/');
    QString candidates = GetDriveLetters({DRIVE_FIXED, DRIVE_REMOTE, DRIVE_CDROM, DRIVE_RAMDISK});
    // The path's own drive is tried first whatever its type, so a removable drive counts here
    // although it is not among the fallback candidates.
    QChar letter = fileName.at(0).toUpper();
    for (;;) {
        const QString root = DriveRoot(letter);
        if (!root.isEmpty()) {
            const QString path = QDir::cleanPath(root + u'/' + rest);
            if (FileExists(path))
                return path;
        }
        // Removing the letter just tried keeps a drive from being searched twice and shortens the
        // list, which ends the loop.
        candidates.remove(letter);
        if (candidates.isEmpty())
            return {};
        letter = candidates.at(0);
    }
}

QString ResolveStoredPath(const QString &fileName, const QString &baseFolder)
{
    // Drive paths need their own test because isAbsolutePath does not regard "D:\..." as absolute
    // on POSIX systems.
    if (fileName.isEmpty() || baseFolder.isEmpty() || IsDrivePath(fileName) || QDir::isAbsolutePath(fileName))
        return fileName;
    QString relative = fileName;
    relative.replace(u'\\', u'/');
    return QDir::cleanPath(QDir(baseFolder).filePath(relative));
}

QString GetAppRootFolder()
{
    return GetAppRootFolderOf(QCoreApplication::applicationDirPath());
}

QString GetAppRootFolderOf(const QString &programFolder)
{
    if (programFolder.isEmpty())
        return {};
    // cleanPath drops a trailing slash, so the last slash found is the one before the folder's own
    // name: "/opt/v/bin/" gives "/opt/v/".
    const QString folder = QDir::cleanPath(programFolder);
    const qsizetype slash = folder.lastIndexOf(u'/');
    // A program in the root, or a folder without a parent part, stays where it is.
    if (slash < 0 || folder == u"/")
        return folder.endsWith(u'/') ? folder : folder + u'/';
    return folder.left(slash + 1);
}
