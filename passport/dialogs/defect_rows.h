#pragma once

// The writes of the defect register: a defect set from the classifier with its
// parameters, a clone with its parameters, a deletion with its parameters and
// the parameters alone. Each runs in one transaction of the working database,
// after the defect's record lock is taken, so a failure or another copy editing
// the defect leaves Defect and DefParam as they were.

#include <QList>
#include <QString>
#include <QVariant>

class TDatabase;

// The record lock of one defect (or of a row of another table keyed by one number) between running copies, held
// for the scope; another copy (or another dataset of this one) editing the row raises the database's lock error.
class TDefectRecordLock
{
public:
    TDefectRecordLock(TDatabase *database, qint32 defectNo, const QString &tableName = QStringLiteral("Defect"));
    ~TDefectRecordLock();
    TDefectRecordLock(const TDefectRecordLock &) = delete;
    TDefectRecordLock &operator=(const TDefectRecordLock &) = delete;

private:
    TDatabase *m_database;
    QString m_table;
    QString m_key;
};

// One DefParam row; No 0 for a row not stored yet.
struct TDefectParamRow
{
    qint64 No = 0;
    QString Param;
    QVariant Value;
    QString Dim;
};

// The parameters of the defect in their stored order.
QList<TDefectParamRow> ReadDefectParams(TDatabase *database, qint32 defectNo);
// The defect's parameters become `rows`: rows gone are deleted, new ones inserted, the rest updated.
void SaveDefectParams(TDatabase *database, qint32 defectNo, const QList<TDefectParamRow> &rows);

// What the classifier gave: the code, and for a description its text and parameters (no values).
struct TDefectChoice
{
    QString Code;
    bool IsDescription = false;
    QString Description;
    QList<TDefectParamRow> Params;
};
// A new defect of the bridge (defectNo -1) or the defect given takes the choice: its code, its description
// (cleared unless a description was chosen) and the choice's parameters in place of its own. The defect's number.
qint32 ApplyDefectChoice(TDatabase *database, qint32 bridgeNo, qint32 defectNo, const TDefectChoice &choice);
// A copy of the defect for its bridge (creation date kept, edit date now) with copies of its parameters; its number.
qint32 CloneDefect(TDatabase *database, qint32 defectNo);
// The defect and its parameters.
void DeleteDefect(TDatabase *database, qint32 defectNo);
// A bridge object and its stored document, under the object's record lock.
void DeleteBridgeObject(TDatabase *database, qint32 objectNo);
