#pragma once

// "Calc.Log", the text log of a load-passage calculation: UTF-8, one CR LF after every item. Kept in a private
// per-user folder (mode 0700) and opened without following a link, since its name is fixed. One object per
// bridge calculation; closed by Close or on destruction.

#include <QFile>
#include <QString>

#include <memory>

class TCalcLog
{
public:
    TCalcLog() = default;
    ~TCalcLog();
    TCalcLog(const TCalcLog &) = delete;
    TCalcLog &operator=(const TCalcLog &) = delete;

    // The folder: the one set by SetCalcLogFolder, else "Velmarod" under the user's cache folder.
    static QString CalcLogFolder();
    static QString CalcLogPath();
    // Test seam: the folder of the log (empty: the default one).
    static void SetCalcLogFolder(const QString &folder);

    // Creates the file anew (earlier content is lost). Raises Exception when the folder or the file cannot be
    // made safely (a link in their place, another owner).
    void Open();
    void Close();
    bool IsOpen() const noexcept { return m_file && m_file->isOpen(); }

    // Text and CR LF; nothing when the log is closed.
    void Writeln(const QString &text);
    QFile *File() const noexcept { return IsOpen() ? m_file.get() : nullptr; }

    // Text of the next span heading (CalcLogTitle).
    QString Title;

private:
    std::unique_ptr<QFile> m_file;
};
