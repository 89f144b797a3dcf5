#pragma once

// Program-wide routines that belong to no class: messages, help lookups of
// controls, the mouse position, rounding and number texts, Russian count
// forms, blank trimming, length-prefixed strings on streams, drive and file
// lookups.

#include <QChar>
#include <QList>
#include <QPoint>
#include <QString>
#include <QtGlobal>
#include <functional>

class QIODevice;
class QWidget;

// ---- Program-wide variables ----

// The alias of the working database given to every table and query made at
// run time on it: "Velmarod" until ClearMainDatabaseName() at program end.
const QString &MainDatabaseName();
void ClearMainDatabaseName();

// The hint the main window shows in its status bar.
const QString &ApplicationHint();
void SetApplicationHint(const QString &hint);

// ---- Messages, cursor and help ----

// "Срочно доделать..." under "Требуется доработка".
void ShowUnfinishedNotice();

// Sets the hint that tells the user what to do and enters the What's This
// mode; the next click on a control asks for its help.
void StartContextHelpMode(QWidget *window);
// The hint of that mode.
QString ContextHelpPrompt();

// Help contexts and Tags are the dynamic int properties "HelpContext" and
// "Tag": the help context when the control has one, else the Tag, else 0.
int GetHelpContextOf(const QWidget *control);

// Shows the help pop-up of a visible control with a non-zero help number
// through the handler; without a handler nothing happens.
using TControlHelpHandler = std::function<void(int context, QWidget *control)>;
void SetControlHelpHandler(TControlHelpHandler handler);
void ShowControlHelp(QWidget *control);

// The deepest control under a screen point, starting at `start`: each level
// takes the first direct child (in child order, skipping QFrame bevels marked
// with the property "Bevel") that is visible, holds the point and takes mouse
// events. nullptr when `start` itself fails those tests.
QWidget *ControlAtScreenPoint(QWidget *start, QPoint screenPoint);

// True when the control and all its parents are visible.
bool IsControlShowing(const QWidget *control);

// Stops (false) and resumes (true) repainting around bulk changes.
void SetRedraw(QWidget *window, bool redraw);

// Moves the mouse to the middle of the control and returns that screen point.
QPoint CenterCursorOnControl(QWidget *control);
void SaveCursorPos();
void RestoreCursorPos();

// With flag 1: the screen point one pixel inside the up-down control's
// top-left corner, x in the low 16 bits and y in the high 16 bits; else 0.
qint32 UpDownScreenPoint(QWidget *upDown, int flag);

// "Память: %d и %d": available memory and free swap in kilobytes (0 when
// the system does not say).
QString FormatMemoryStatus();

// Raises the silent abort carrying `code` as its help context (7 = No,
// 2 = Cancel of a Yes/No/Cancel question).
[[noreturn]] void AbortWithCode(int code);

// 12,15,40
QString IntArrayToText(const QList<qint32> &values);

// ---- Numbers and texts ----

// (x + 0.0000001) scaled by 10^digits, rounded half to even and scaled back.
// The bias is part of stored results; digits is kept within 0..9.
double RoundToDecimals(int digits, double x);
// x above 0 rounded to n significant decimal digits (digits before the
// point are never rounded away); x of 0 or below is returned unchanged.
double RoundToSignificant(int n, double x);
// -1, 0 or 1 comparing a and b rounded to n significant digits.
int CompareSignificant(int n, double a, double b);

// Fixed notation with `digits` decimals and the program's decimal separator,
// trailing zeros and a trailing separator removed: (4, 2.5) -> "2,5", (4, 3.0) -> "3".
QString FormatFixedTrimmed(int digits, double x);
// The general text of FloatToStr (up to 15 significant digits, "1E15" from 1e15
// on) with "." as the point whatever the program's separator; "0" when |x| is
// below 0.0001.
QString FloatToDotText(double x);
// Accepts digits with at most one "," or "." (no sign); the separator becomes
// the program's decimal separator. The text changes only when it is valid.
bool NormalizeDecimalText(QString &text);

// Up to 8 hexadecimal digits as a 32-bit value; 0 for anything else.
qint32 HexToInt(const QString &text);

// The digit that decides the Russian count form: the last digit of n, but
// '0' when the last two are 11 to 19.
QChar PluralDigit(qint64 n);
// Masculine noun after a number: "мост", "моста", "мостов".
QString PluralNoun(const QString &word, qint64 n);

// CR LF -> two blanks, tab -> one blank; the length does not change.
QString LineBreaksToBlanks(const QString &text);
QString DeleteBlanks(const QString &text);
// Leading blanks, tabs and CR LF pairs; a lone CR or LF stops the trim.
QString TrimLeadingBlanks(const QString &text);
// Trailing blanks, tabs and CR LF pairs; a text of nothing else stays as it is.
QString TrimTrailingBlanks(const QString &text);
// Both trims; true when the length changed.
bool TrimBlanksInPlace(QString &text);
// CR LF -> character 11, the manual line break of word-processor documents.
QString ConvertCrLfToVT(const QString &text);
// Left to right; inserted text is not scanned again. An empty `oldText`
// leaves the text as it is.
QString ReplaceAll(const QString &text, const QString &oldText, const QString &newText);

// Ordinate at load position x of the influence line of the mid-span bending
// moment of a simply supported span of length l: 0.5 * min(x, l - x) inside
// the span, 0 outside.
double MidspanMomentOrdinate(double x, double l);

// ---- Streams ----
// Strings on streams are Windows-1251 bytes after a length: one byte
// (shortLen) or 4 bytes little-endian signed. A stream that ends early, or a
// length above 100000, raises Exception "Не могу прочитать данные"; a failed
// write raises "Не могу записать данные".

quint16 ReadStreamWord(QIODevice &stream);
void WriteStreamWord(QIODevice &stream, quint16 value);
QString ReadStreamString(QIODevice &stream, bool shortLen);
// The short form keeps the first 255 bytes.
void WriteStreamString(QIODevice &stream, const QString &text, bool shortLen);

// ---- Files, drives, objects ----

// Drive types of stored Windows paths.
enum TDriveType : int
{
    DRIVE_UNKNOWN = 0,
    DRIVE_NO_ROOT_DIR = 1,
    DRIVE_REMOVABLE = 2,
    DRIVE_FIXED = 3,
    DRIVE_REMOTE = 4,
    DRIVE_CDROM = 5,
    DRIVE_RAMDISK = 6,
};

// Paths in old data name Windows drives ("D:\Мосты\отчет.doc"); the drive
// table says which folder stands for which letter. Empty by default.
struct TDriveInfo
{
    QChar letter;
    int type = DRIVE_UNKNOWN;
    QString root;
};
void SetDriveTable(const QList<TDriveInfo> &drives);
const QList<TDriveInfo> &DriveTable();

// Upper-case letters, in alphabetical order, of the drives of the given types.
QString GetDriveLetters(const QList<int> &types);

// The existing file a stored path stands for: a POSIX path as it is; a path
// "X:\dir\file" under the root of drive X, then under each fixed, remote,
// CD-ROM and RAM drive in turn. Returns the local path found, or "".
QString FindFileOnDrives(const QString &fileName);
// A stored file name relative to nothing in particular ("Pictures/b1.png") stands for
// the file under `baseFolder` (the working database's folder, so that a copied
// database finds its own files); absolute and drive paths, and any name without a
// base folder, are returned as they are.
QString ResolveStoredPath(const QString &fileName, const QString &baseFolder);

// The folder above the program's folder, with a trailing "/".
QString GetAppRootFolder();
// The same rule for a given program folder ("/opt/v/bin" -> "/opt/v/"; "/" -> "/").
QString GetAppRootFolderOf(const QString &programFolder);

// Deletes every object a container of owning pointers holds and empties it;
// the second also deletes the container and clears the pointer.
template<typename Container>
void FreeListItems(Container &list)
{
    for (auto *item : list)
        delete item;
    list.clear();
}

template<typename Container>
void FreeListAndItems(Container *&list)
{
    if (!list)
        return;
    FreeListItems(*list);
    delete list;
    list = nullptr;
}
