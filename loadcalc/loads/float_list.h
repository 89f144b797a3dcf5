#pragma once

// Number lists of the vehicle's axles ("10+12.5*2"): the parser, its error with the place to select in the editor,
// and the list of values it yields.

#include "platform/base/exceptions.h"

#include <QString>
#include <vector>

class TInpListBox;

// A number-list text that does not parse. ErrorPos is 1-based; ErrorLength 0 marks a point between characters.
class EBadFloatList : public Exception
{
public:
    EBadFloatList(const QString &message, int errorPos, int errorLength);

    // The editor the text was typed in (not owned), or none.
    TInpListBox *Editor = nullptr;
    int LineIndex = 0;
    int ErrorPos = 0;
    int ErrorLength = 0;
};

class TFloatList
{
public:
    TFloatList() = default;
    // Parses "+"-separated numbers, each optionally followed by a repeat sign and a count; raises EBadFloatList on
    // the first error.
    explicit TFloatList(const QString &text);

    void Add(double value) { m_values.push_back(value); }
    int Count() const noexcept { return int(m_values.size()); }
    // 0 for none.
    double Sum() const noexcept;
    // The largest value, starting from 0: a list of negative values gives 0.
    double MaxValue() const noexcept;
    // 0 when Index is outside the list.
    double GetValue(int index) const noexcept;
    const std::vector<double> &Values() const noexcept { return m_values; }

private:
    std::vector<double> m_values;
};

// TFloatList(text); an EBadFloatList leaving it gets the editor and line and the advice to correct the data appended
// to its message. Other exceptions pass unchanged.
TFloatList ParseFloatListField(TInpListBox *editor, int lineIndex, const QString &text);
