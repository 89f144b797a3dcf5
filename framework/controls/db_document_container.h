#pragma once

// The document container of the bridge objects: a file kept whole in a BLOB
// field (document_blob.h) with its name and type, opened in the desktop's
// program and taken back when the file changed there.
//
// Opening writes the document to a private temporary folder and hands it to
// the desktop. While that copy is checked out (Running) the record cannot be
// posted; changes saved to the copy are taken back at CheckModified, at the
// next opening and when the folder watcher reports them, and EndEdit takes
// them back and ends the check-out. Data this program cannot open (a stored
// OLE compound-file object, a damaged BLOB) is kept byte for byte: it is only
// saved out or deleted on request, never cleared by the container itself.

#include "platform/db/dataset.h"
#include "platform/shell/document_blob.h"

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QFrame>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QImage;
class QLabel;
class QTemporaryDir;

enum class TDocumentKind
{
    Empty,        // no document
    Document,     // a file this program stored
    CompoundFile, // an OLE compound-file object storage
    Damaged,      // a BLOB of no known form
};

// How a paste put the clipboard's contents into the container.
enum class TPasteMode
{
    None,     // nothing pasted
    Embedded, // the contents stored
    Linked,   // the file's contents stored and its path returned for the link
};

struct TPasteResult
{
    TPasteMode Mode = TPasteMode::None;
    QString FileName; // the linked file (Linked only)
};

class TDBDocumentContainer : public QFrame
{
    Q_OBJECT
public:
    explicit TDBDocumentContainer(QWidget *parent = nullptr);
    ~TDBDocumentContainer() override;

    TDataSource *DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource *source);
    const QString &DataField() const noexcept { return m_dataField; }
    void SetDataField(const QString &fieldName);
    // The bound field; nullptr while the dataset lacks it or is closed.
    TField *Field() const;
    bool ReadOnly() const noexcept { return m_link.ReadOnly; }
    void SetReadOnly(bool on);
    // True while a document may be inserted, taken back or deleted.
    bool CanEdit() const;

    TDocumentKind Kind() const noexcept { return m_kind; }
    bool HasObject() const noexcept { return m_kind != TDocumentKind::Empty; }
    // The document's file name (no folder), MIME type and bytes (Document only).
    const QString &DocumentName() const noexcept { return m_name; }
    const QString &DocumentMime() const noexcept { return m_mime; }
    const QByteArray &DocumentBytes() const noexcept { return m_bytes; }
    // The BLOB as the field held it when loaded.
    const QByteArray &StoredData() const noexcept { return m_stored; }
    // What posting writes into the field (empty for no document).
    QByteArray FieldData() const;

    // The folder the private copies are made in (default: the system's temporary folder).
    void SetTempFolder(const QString &folder) { m_tempFolder = folder; }
    // A copy is checked out to the desktop's program.
    bool Running() const noexcept { return !m_checkoutFile.isEmpty(); }
    const QString &CheckoutFileName() const noexcept { return m_checkoutFile; }

    bool ObjectModified() const noexcept { return m_objectModified; }
    // True puts the dataset in edit and marks the field for the next post.
    void SetObjectModified(bool on);
    // Takes back a changed copy and, when the document changed, puts the dataset
    // in edit (on failure the dataset is cancelled and the error passed on). The
    // browser calls it before it commits.
    void CheckModified();
    // Reads the checked-out copy; true when it differed and was taken.
    bool TakeBack();
    // Takes the copy back and ends the check-out.
    void EndEdit();

    // Chooses a file (a file dialog run through ExecModal) and puts it in the
    // container; a cancelled choice cancels an edit started here.
    void InsertNewObject();
    // The file as the document; false (with a message) when it cannot be read.
    bool InsertFromFile(const QString &fileName);
    // Opens the document in the desktop's program; without one, InsertNewObject.
    void Activate();
    // Writes the document's bytes (the stored BLOB for data that cannot be opened) to a chosen file.
    void SaveOut();
    bool SaveToFile(const QString &fileName);
    // Empties the container on request; the post clears the field.
    void DeleteObject();

    // The clipboard holds one local file or image data, and the container may take it.
    bool CanPaste() const;
    // The clipboard's file, or its image data as a PNG picture, becomes the document; false when nothing was pasted.
    bool Paste();
    // Asks whether to embed the clipboard's contents or link to its file (a link only for a file, and only when
    // acceptLink takes its path); the document keeps the file's contents either way.
    TPasteResult PasteSpecial(const std::function<bool(const QString &)> &acceptLink = {});
    // The contents before the last insert, paste or delete since the field was read.
    bool CanUndo() const noexcept { return m_undo.has_value(); }
    void Undo();

    // Before the default double-click action.
    TEvent<void(TDBDocumentContainer *)> OnDblClick;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void DoubleClicked();
    void ActivateOrInsert();
    class TDocumentDataLink : public TDataLink
    {
    public:
        explicit TDocumentDataLink(TDBDocumentContainer *container)
            : m_container(container)
        {}
        TDBDocumentContainer *m_container;

    protected:
        void ActiveChanged() override;
        void DataSetChanged() override;
        void RecordChanged(TField *field) override;
        void EditingChanged() override;
        void UpdateData() override;
    };

    void LoadFromField();
    void WriteToField();
    // The decoded document goes with kind Document.
    void SetContents(TDocumentKind kind, const QByteArray &stored,
                     const std::optional<TDocumentBlob> &document = std::nullopt);
    bool StartEdit();
    void EndCheckout();
    bool WriteCheckout();
    void UpdateView();
    quint64 CurrentRecord() const;
    QString ChooseFile(bool save, const QString &suggested);
    // The contents as they stand, for Undo.
    void RememberContents();
    bool PutDocument(const QString &name, const QString &mime, const QByteArray &bytes);
    // The file when one is named, else the picture as PNG.
    bool PasteSource(const QString &fileName, const QImage &image);
    struct TContents
    {
        TDocumentKind Kind;
        QByteArray Stored;
        QString Name;
        QString Mime;
        QByteArray Bytes;
        bool ObjectModified;
    };

    TDocumentDataLink m_link;
    QString m_dataField;
    QLabel *m_iconLabel;
    QLabel *m_textLabel;
    TDocumentKind m_kind = TDocumentKind::Empty;
    QString m_name;
    QString m_mime;
    QByteArray m_bytes;
    QByteArray m_stored;
    bool m_objectModified = false;
    bool m_fieldModified = false;
    bool m_writing = false; // the container itself changes the dataset
    QString m_tempFolder;
    std::unique_ptr<QTemporaryDir> m_checkoutDir;
    QString m_checkoutFile;
    quint64 m_checkoutRecord = 0;
    QFileSystemWatcher m_watcher;
    std::optional<TContents> m_undo;
};
