/*
 * Shows a document kept in a blob field and lets the user open, replace, paste, save or delete it.
 * LoadFromField decodes the field into m_kind, m_bytes and the names; changes go back through
 * SetObjectModified, which puts the data set into edit, and WriteToField, called from the link's
 * UpdateData. Opening an editable document writes a temporary copy, starts a program for it and
 * watches the copy, and TakeBack reads saved changes in. While such a copy is out WriteToField
 * throws, so EndEdit has to come before the field can be written.
 */
#include "framework/controls/db_document_container.h"

#include "platform/shell/document_blob.h"
#include "platform/shell/shell_open.h"
#include "platform/ui/message_box.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStyle>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace {

const QString &Caption()
{
    static const QString caption = QStringLiteral("Документ");
    return caption;
}

// Meant for the two unreadable kinds; a kind other than CompoundFile gets the damaged-data text.
QString CannotOpenText(TDocumentKind kind)
{
    if (kind == TDocumentKind::CompoundFile)
        return QStringLiteral("Документ сохранен старой системой и не может быть открыт в этой программе. "
                              "Его можно сохранить в файл или удалить.");
    return QStringLiteral("Данные документа повреждены и не могут быть открыты в этой программе. "
                          "Их можно сохранить в файл или удалить.");
}

// A file name the copy can take: no folder, nothing hidden, never empty.
QString SafeFileName(const QString &name)
{
    // Separators are replaced before the leading dots go: "../a.doc" becomes ".._a.doc" and then
    // "_a.doc". A name that is blank after this gets the fallback, since joining an empty name to
    // the folder would give the folder's own path.
    QString result = name;
    result.replace(u'/', u'_').replace(u'\\', u'_');
    while (result.startsWith(u'.'))
        result.remove(0, 1);
    return result.trimmed().isEmpty() ? QStringLiteral("документ") : result;
}

bool ReadWholeFile(const QString &fileName, QByteArray &bytes)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // readAll() has no error result of its own; a read that breaks off midway shows up in error(),
    // and `bytes` may then hold a part of the file.
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError;
}

QString SizeText(qsizetype size)
{
    return QStringLiteral("%1 байт").arg(size);
}

// What the clipboard offers a document: one local file, else a picture.
struct TClipboardSource
{
    QString FileName;
    QImage Image;
    bool Valid() const { return !FileName.isEmpty() || !Image.isNull(); }
};

TClipboardSource ClipboardSource()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return {};
    if (data->hasUrls()) {
        // Several files make no one document: nothing is taken then, as with a drop.
        QStringList files;
        for (const QUrl &url : data->urls())
            if (url.isLocalFile())
                files << url.toLocalFile();
        // A single local entry that is a folder or cannot be read also ends in nothing: the
        // picture is tried when no local file was listed.
        if (files.size() == 1) {
            const QFileInfo info(files.first());
            if (info.isFile() && info.isReadable())
                return {info.absoluteFilePath(), {}};
        }
        if (!files.isEmpty())
            return {};
    }
    if (data->hasImage())
        return {{}, qvariant_cast<QImage>(data->imageData())};
    return {};
}

// An empty array stands for failure; a PNG that was written has at least its header.
QByteArray PngBytes(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    return bytes;
}

const QString &PastedPictureName()
{
    static const QString name = QStringLiteral("рисунок.png");
    return name;
}

// Embed or link; a link only for a file. Nothing chosen: None.
TPasteMode ChoosePasteMode(const TClipboardSource &source)
{
    QDialog dialog(QApplication::activeWindow());
    dialog.setObjectName(QStringLiteral("FormPasteSpecial"));
    dialog.setWindowTitle(QStringLiteral("Специальная вставка"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *label = new QLabel(&dialog);
    label->setObjectName(QStringLiteral("LabelSource"));
    // Plain text keeps a file name containing < or & from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(source.FileName.isEmpty()
                       ? QStringLiteral("Источник: рисунок из буфера обмена (%1 × %2 точек)")
                             .arg(source.Image.width())
                             .arg(source.Image.height())
                       : QStringLiteral("Источник: файл \"%1\"").arg(QDir::toNativeSeparators(source.FileName)));
    layout->addWidget(label);
    auto *embed = new QRadioButton(QStringLiteral("&Внедрить (сохранить копию в базе данных)"), &dialog);
    embed->setObjectName(QStringLiteral("RadioEmbed"));
    embed->setChecked(true);
    auto *link = new QRadioButton(QStringLiteral("&Связать с файлом (копия и путь к файлу)"), &dialog);
    link->setObjectName(QStringLiteral("RadioLink"));
    link->setEnabled(!source.FileName.isEmpty());
    layout->addWidget(embed);
    layout->addWidget(link);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return TPasteMode::None;
    return link->isChecked() && link->isEnabled() ? TPasteMode::Linked : TPasteMode::Embedded;
}

} // namespace

// ---- Data link ----

void TDBDocumentContainer::TDocumentDataLink::ActiveChanged()
{
    if (m_container)
        m_container->LoadFromField();
}

void TDBDocumentContainer::TDocumentDataLink::DataSetChanged()
{
    // Skipped while the container itself writes or enters edit, as a reload would replace the new
    // contents with the field's old ones.
    if (m_container && !m_container->m_writing)
        m_container->LoadFromField();
}

void TDBDocumentContainer::TDocumentDataLink::RecordChanged(TField *field)
{
    // A null field stands for the whole record, so it reloads too; a change of some other field is
    // ignored.
    if (m_container && !m_container->m_writing && (!field || field == m_container->Field()))
        m_container->LoadFromField();
}

void TDBDocumentContainer::TDocumentDataLink::EditingChanged()
{
    // Beginning or ending edit leaves the document alone; what can change is the hint shown for an
    // empty field, which depends on CanEdit().
    if (m_container)
        m_container->UpdateView();
}

void TDBDocumentContainer::TDocumentDataLink::UpdateData()
{
    if (m_container)
        m_container->WriteToField();
}

// ---- Container ----

TDBDocumentContainer::TDBDocumentContainer(QWidget *parent)
    : QFrame(parent)
    , m_link(this)
{
    setObjectName(QStringLiteral("OleContainer"));
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    auto *layout = new QHBoxLayout(this);
    m_iconLabel = new QLabel(this);
    m_iconLabel->setObjectName(QStringLiteral("IconLabel"));
    m_iconLabel->setAlignment(Qt::AlignTop);
    m_textLabel = new QLabel(this);
    m_textLabel->setObjectName(QStringLiteral("TextLabel"));
    m_textLabel->setWordWrap(true);
    m_textLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_textLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_textLabel, 1);
    m_tempFolder = QDir::tempPath();
    // TakeBack may run twice for one save, from the file and the folder signal; the second run
    // finds equal bytes and does nothing.
    ConnectGuarded(&m_watcher, &QFileSystemWatcher::fileChanged, this, &TDBDocumentContainer::TakeBack);
    // Editors save by writing a new file and renaming it over the old one; the file's watch ends there.
    ConnectGuarded(&m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] {
        if (Running() && QFileInfo::exists(m_checkoutFile) && !m_watcher.files().contains(m_checkoutFile))
            m_watcher.addPath(m_checkoutFile);
        TakeBack();
    });
    UpdateView();
}

TDBDocumentContainer::~TDBDocumentContainer()
{
    // Cutting the back pointer first makes the link's callbacks do nothing while
    // SetDataSource(nullptr) detaches it; otherwise they could load into a container being
    // destroyed.
    m_link.m_container = nullptr;
    m_link.SetDataSource(nullptr);
    EndCheckout();
}

void TDBDocumentContainer::SetDataSource(TDataSource *source)
{
    m_link.SetDataSource(source);
    LoadFromField();
}

void TDBDocumentContainer::SetDataField(const QString &fieldName)
{
    m_dataField = fieldName;
    LoadFromField();
}

void TDBDocumentContainer::SetReadOnly(bool on)
{
    m_link.ReadOnly = on;
    UpdateView();
}

TField *TDBDocumentContainer::Field() const
{
    TDataSet *dataSet = m_link.DataSet();
    if (!dataSet || !dataSet->Active() || m_dataField.isEmpty())
        return nullptr;
    return dataSet->FindField(m_dataField);
}

bool TDBDocumentContainer::CanEdit() const
{
    // Takes a data field that neither the link, the field nor the data set marks read-only.
    // Outside edit mode the answer depends on AutoEdit: with it, StartEdit can open the record for
    // editing later; without it, the record has to be in edit already.
    const TField *field = m_link.Active() ? Field() : nullptr;
    const TDataSource *source = m_link.DataSource();
    return field && !m_link.ReadOnly && field->FieldKind() == fkData && !field->ReadOnly()
           && field->DataSet()->CanModify() && (m_link.Editing() || (source && source->AutoEdit));
}

quint64 TDBDocumentContainer::CurrentRecord() const
{
    // Identifies the record a copy was taken from; 0 stands for no open data set.
    const TDataSet *dataSet = m_link.DataSet();
    return dataSet && dataSet->Active() ? dataSet->GetBookmark().Serial : 0;
}

QByteArray TDBDocumentContainer::FieldData() const
{
    switch (m_kind) {
    case TDocumentKind::Empty:
        return {};
    case TDocumentKind::Document:
        return EncodeDocumentBlob(m_name, m_mime, m_bytes);
    case TDocumentKind::CompoundFile:
    case TDocumentKind::Damaged:
        break;
    }
    // Unreadable contents go back byte for byte as they were loaded, so writing does not alter
    // what could not be decoded.
    return m_stored;
}

void TDBDocumentContainer::LoadFromField()
{
    // An inactive link, a missing field, a field of another type and a null value all end as empty
    // bytes and so as the Empty kind. Loading also drops pending changes and the undo state.
    const TField *field = m_link.Active() ? Field() : nullptr;
    const bool blob = field && (field->DataType() == ftBlob || field->DataType() == ftMemo);
    const QByteArray stored = blob && !field->IsNull() ? field->AsBytes() : QByteArray();
    // A copy of this record stays checked out when its record is only read again (a cancel, a refresh).
    if (Running() && CurrentRecord() != m_checkoutRecord)
        EndCheckout();
    // Bytes that decode become a Document. The rest is split into old compound files and damaged
    // data, which the view shows with a warning and a size but Activate refuses to open.
    const std::optional<TDocumentBlob> document = stored.isEmpty() ? std::nullopt : DecodeDocumentBlob(stored);
    TDocumentKind kind = TDocumentKind::Empty;
    if (document)
        kind = TDocumentKind::Document;
    else if (!stored.isEmpty())
        kind = IsCompoundFileBlob(stored) ? TDocumentKind::CompoundFile : TDocumentKind::Damaged;
    SetContents(kind, stored, document);
    m_objectModified = false;
    m_fieldModified = false;
    m_undo.reset();
    UpdateView();
}

void TDBDocumentContainer::SetContents(TDocumentKind kind, const QByteArray &stored,
                                       const std::optional<TDocumentBlob> &document)
{
    m_kind = kind;
    m_stored = stored;
    m_name.clear();
    m_mime.clear();
    m_bytes.clear();
    if (document) {
        m_name = document->Name;
        m_mime = document->Mime;
        m_bytes = document->Bytes;
    }
}

void TDBDocumentContainer::WriteToField()
{
    // Comes before the modified check, so an open copy blocks the write even when nothing has
    // changed yet: its program could still save something newer.
    if (Running())
        throw Exception(QStringLiteral("Не могу сохранить данные пока работает приложение-сервер"));
    if (!m_fieldModified)
        return;
    TField *field = Field();
    if (!field)
        return;
    // Setting the field can notify the link, and without the flag LoadFromField would then run in
    // the middle of the write. The guard clears it even if the field throws.
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });
    const QByteArray data = FieldData();
    if (data.isEmpty())
        field->Clear();
    else
        field->SetAsBytes(data);
    m_stored = data;
    m_fieldModified = false;
    m_objectModified = false;
}

bool TDBDocumentContainer::StartEdit()
{
    // With editing already on, m_writing is left alone. It is a plain flag, not a counter, so the
    // guard below would clear one set by a caller.
    if (m_link.Editing())
        return true;
    // Entering edit notifies the links; what the container holds must stay.
    m_writing = true;
    const auto done = qScopeGuard([this] { m_writing = false; });
    return m_link.Edit();
}

void TDBDocumentContainer::SetObjectModified(bool on)
{
    // If edit cannot start, the object counts as modified but the field does not; CheckModified
    // looks for just that pair and tries again.
    if (on && Field()) {
        if (StartEdit())
            m_fieldModified = true;
    }
    m_objectModified = on;
    UpdateView();
}

void TDBDocumentContainer::CheckModified()
{
    // Picks up a save the watcher has not reported yet.
    TakeBack();
    if (!m_objectModified || m_fieldModified)
        return;
    try {
        if (!StartEdit())
            return;
    } catch (...) {
        // When entering edit fails with an error, the change is given up, so that the same error
        // does not come back at the next check; the caller still receives it.
        if (TDataSet *dataSet = m_link.DataSet())
            dataSet->Cancel();
        m_objectModified = false;
        throw;
    }
    m_fieldModified = true;
}

bool TDBDocumentContainer::TakeBack()
{
    if (!Running() || m_link.ReadOnly)
        return false;
    QByteArray bytes;
    if (!ReadWholeFile(m_checkoutFile, bytes) || bytes == m_bytes)
        return false;
    // An empty copy is an editor halfway through saving; the next change brings the rest.
    if (bytes.isEmpty() && !m_bytes.isEmpty())
        return false;
    // The bytes go in before SetObjectModified starts the edit; they survive because StartEdit
    // blocks the reload. This path records no undo state.
    m_bytes = bytes;
    SetObjectModified(true);
    return true;
}

void TDBDocumentContainer::EndEdit()
{
    if (!Running())
        return;
    // The last save is read before EndCheckout deletes the copy; the other way round it would be
    // lost.
    TakeBack();
    EndCheckout();
    UpdateView();
}

void TDBDocumentContainer::EndCheckout()
{
    // The watches go before the folder does, so deleting the copy is not taken for a change. The
    // emptiness checks avoid Qt's warning about an empty path list.
    if (!m_watcher.files().isEmpty())
        m_watcher.removePaths(m_watcher.files());
    if (!m_watcher.directories().isEmpty())
        m_watcher.removePaths(m_watcher.directories());
    m_checkoutDir.reset();
    m_checkoutFile.clear();
    m_checkoutRecord = 0;
}

bool TDBDocumentContainer::WriteCheckout()
{
    // `folder` deletes the directory if the function returns early, and the members are set after
    // the file is complete, so a failed attempt leaves the earlier state in place.
    auto folder = std::make_unique<QTemporaryDir>(QDir(m_tempFolder).filePath(QStringLiteral("velmarod-doc-XXXXXX")));
    if (!folder->isValid())
        return false;
    const QString fileName = folder->filePath(SafeFileName(m_name));
    QFile file(fileName);
    // QFile buffers its output, so a full disk may show up as late as flush().
    if (!file.open(QIODevice::WriteOnly) || file.write(m_bytes) != m_bytes.size() || !file.flush())
        return false;
    file.close();
    m_checkoutDir = std::move(folder);
    m_checkoutFile = fileName;
    m_checkoutRecord = CurrentRecord();
    return true;
}

void TDBDocumentContainer::Activate()
{
    if (m_kind == TDocumentKind::Empty) {
        InsertNewObject();
        return;
    }
    if (m_kind != TDocumentKind::Document) {
        ShowMessageBox(CannotOpenText(m_kind), Caption(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A copy already out is opened again instead of being replaced by a new one, which would cut
    // the other program off from its file.
    if (Running()) {
        TakeBack();
        if (!ShellOpenFile(m_checkoutFile))
            ShowMessageBox(QStringLiteral("Не найдена программа, открывающая документ \"%1\".").arg(m_name), Caption(),
                           MB_OK | MB_ICONINFORMATION);
        return;
    }
    if (!WriteCheckout()) {
        EndCheckout();
        ShowMessageBox(QStringLiteral("Не могу записать временный файл документа \"%1\" в папку \"%2\".")
                           .arg(m_name, QDir::toNativeSeparators(m_tempFolder)),
                       Caption(), MB_OK | MB_ICONERROR);
        return;
    }
    if (!ShellOpenFile(m_checkoutFile)) {
        EndCheckout();
        UpdateView();
        ShowMessageBox(QStringLiteral("Не найдена программа, открывающая документ \"%1\" (тип %2).\n"
                                      "Сохраните документ в файл и откройте его нужной программой.")
                           .arg(m_name, m_mime),
                       Caption(), MB_OK | MB_ICONINFORMATION);
        return;
    }
    // A read-only document is only shown: nothing is taken back, nothing blocks the post.
    if (!CanEdit()) {
        // The file name and record are cleared but m_checkoutDir stays, so the other program can
        // go on reading the file. The folder is removed by a later EndCheckout or when the next
        // copy replaces it.
        m_checkoutFile.clear();
        m_checkoutRecord = 0;
        UpdateView();
        return;
    }
    // The watch begins after the program was started; a save in between is caught by the next
    // TakeBack, which compares contents.
    m_watcher.addPath(m_checkoutFile);
    m_watcher.addPath(m_checkoutDir->path());
    UpdateView();
}

QString TDBDocumentContainer::ChooseFile(bool save, const QString &suggested)
{
    QFileDialog dialog(QApplication::activeWindow(), save ? QStringLiteral("Сохранение документа в файл")
                                                          : QStringLiteral("Вставка документа из файла"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!suggested.isEmpty())
        dialog.selectFile(suggested);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}

void TDBDocumentContainer::InsertNewObject()
{
    if (!CanEdit())
        return;
    // Remembers who began the edit: if no document goes in, the Cancel below ends an edit begun
    // here but keeps changes already under way in the record.
    const bool started = !m_link.Editing();
    if (!StartEdit())
        return;
    const QString fileName = ChooseFile(false, QString());
    if (fileName.isEmpty() || !InsertFromFile(fileName)) {
        if (started)
            if (TDataSet *dataSet = m_link.DataSet())
                dataSet->Cancel();
    }
}

bool TDBDocumentContainer::InsertFromFile(const QString &fileName)
{
    if (!CanEdit())
        return false;
    // Reading comes first, so a file that fails leaves the present document and its open copy
    // untouched.
    QByteArray bytes;
    if (!ReadWholeFile(fileName, bytes)) {
        ShowMessageBox(QStringLiteral("Не могу прочитать файл \"%1\".").arg(QDir::toNativeSeparators(fileName)),
                       Caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    return PutDocument(QFileInfo(fileName).fileName(), QMimeDatabase().mimeTypeForFile(fileName).name(), bytes);
}

bool TDBDocumentContainer::PutDocument(const QString &name, const QString &mime, const QByteArray &bytes)
{
    // The contents are remembered before they are replaced. The open copy is then dropped without
    // a final TakeBack, as it belongs to the old document and its bytes must not land in the new
    // one.
    RememberContents();
    EndCheckout();
    m_kind = TDocumentKind::Document;
    m_name = name;
    m_mime = mime;
    m_bytes = bytes;
    SetObjectModified(true);
    return true;
}

void TDBDocumentContainer::RememberContents()
{
    // One level deep: a second insertion or deletion overwrites the state kept by the first.
    m_undo = TContents{m_kind, m_stored, m_name, m_mime, m_bytes, m_objectModified};
}

void TDBDocumentContainer::Undo()
{
    if (!m_undo)
        return;
    const TContents previous = std::move(*m_undo);
    m_undo.reset();
    // A copy still out belongs to the contents undone.
    EndCheckout();
    // m_fieldModified is not restored, so if the undone change had already marked the field, the
    // next WriteToField writes the restored contents; for an Empty kind that clears the field.
    m_kind = previous.Kind;
    m_stored = previous.Stored;
    m_name = previous.Name;
    m_mime = previous.Mime;
    m_bytes = previous.Bytes;
    m_objectModified = previous.ObjectModified;
    UpdateView();
}

bool TDBDocumentContainer::CanPaste() const
{
    return CanEdit() && ClipboardSource().Valid();
}

bool TDBDocumentContainer::Paste()
{
    if (!CanEdit())
        return false;
    const TClipboardSource source = ClipboardSource();
    return PasteSource(source.FileName, source.Image);
}

bool TDBDocumentContainer::PasteSource(const QString &fileName, const QImage &image)
{
    if (!fileName.isEmpty())
        return InsertFromFile(fileName);
    if (image.isNull())
        return false;
    const QByteArray png = PngBytes(image);
    if (png.isEmpty()) {
        ShowMessageBox(QStringLiteral("Не могу сохранить рисунок из буфера обмена."), Caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    return PutDocument(PastedPictureName(), QStringLiteral("image/png"), png);
}

TPasteResult TDBDocumentContainer::PasteSpecial(const std::function<bool(const QString &)> &acceptLink)
{
    if (!CanEdit())
        return {};
    const TClipboardSource source = ClipboardSource();
    if (!source.Valid())
        return {};
    const TPasteMode mode = ChoosePasteMode(source);
    if (mode == TPasteMode::None)
        return {};
    if (mode == TPasteMode::Linked) {
        // The caller may refuse the path before anything is changed. A linked paste still stores a
        // copy of the file; the path goes back to the caller in the result and is not kept here.
        if (acceptLink && !acceptLink(source.FileName))
            return {};
        if (!InsertFromFile(source.FileName))
            return {};
        return {TPasteMode::Linked, source.FileName};
    }
    return PasteSource(source.FileName, source.Image) ? TPasteResult{TPasteMode::Embedded, {}} : TPasteResult{};
}

bool TDBDocumentContainer::SaveToFile(const QString &fileName)
{
    // Kinds that cannot be opened are saved as the raw field bytes.
    const QByteArray bytes = m_kind == TDocumentKind::Document ? m_bytes : m_stored;
    // QSaveFile writes aside and replaces the target at commit(), so a failed write leaves an
    // existing file as it was.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        ShowMessageBox(QStringLiteral("Не могу записать файл \"%1\".").arg(QDir::toNativeSeparators(fileName)),
                       Caption(), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void TDBDocumentContainer::SaveOut()
{
    if (m_kind == TDocumentKind::Empty)
        return;
    TakeBack();
    const QString suggested = m_kind == TDocumentKind::Document ? SafeFileName(m_name) : QStringLiteral("документ.ole");
    const QString fileName = ChooseFile(true, suggested);
    if (!fileName.isEmpty())
        SaveToFile(fileName);
}

void TDBDocumentContainer::DeleteObject()
{
    if (m_kind == TDocumentKind::Empty || !CanEdit())
        return;
    RememberContents();
    EndCheckout();
    // m_stored keeps the field's old bytes; FieldData ignores them for the Empty kind and returns
    // nothing, and WriteToField then clears the field.
    SetContents(TDocumentKind::Empty, m_stored);
    SetObjectModified(true);
}

void TDBDocumentContainer::UpdateView()
{
    QString text;
    QIcon icon;
    switch (m_kind) {
    case TDocumentKind::Empty:
        text = CanEdit() ? QStringLiteral("Нет документа. Дважды щелкните, чтобы вставить документ из файла.")
                         : QStringLiteral("Нет документа.");
        break;
    case TDocumentKind::Document: {
        // A type missing from the MIME database has no description, so the stored type name is
        // shown. The icon falls back from the theme's specific one through the generic one to the
        // style's file icon.
        const QMimeType type = QMimeDatabase().mimeTypeForName(m_mime);
        icon = QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName()));
        if (icon.isNull())
            icon = style()->standardIcon(QStyle::SP_FileIcon);
        text = QStringLiteral("%1\n%2, %3")
                   .arg(m_name, type.isValid() ? type.comment() : m_mime, SizeText(m_bytes.size()));
        if (Running())
            text += QStringLiteral("\n\nДокумент открыт в другой программе. Сохраненные там изменения будут "
                                   "приняты; закончив правку, закройте документ здесь.");
        break;
    }
    case TDocumentKind::CompoundFile:
    case TDocumentKind::Damaged:
        icon = style()->standardIcon(QStyle::SP_MessageBoxWarning);
        text = CannotOpenText(m_kind) + u'\n' + SizeText(m_stored.size());
        break;
    }
    m_iconLabel->setPixmap(icon.isNull() ? QPixmap() : icon.pixmap(32, 32));
    m_iconLabel->setVisible(!icon.isNull());
    m_textLabel->setText(text);
}

void TDBDocumentContainer::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    Guard(this, &TDBDocumentContainer::DoubleClicked);
}

void TDBDocumentContainer::DoubleClicked()
{
    // The hook runs first and Activate looks at m_kind afterwards, so it sees a document the hook
    // has put in. The hook must not delete the container.
    if (OnDblClick)
        OnDblClick(this);
    Activate();
}

void TDBDocumentContainer::ActivateOrInsert()
{
    HasObject() ? Activate() : InsertNewObject();
}

void TDBDocumentContainer::keyPressEvent(QKeyEvent *event)
{
    // Enter with Shift, Ctrl or Alt held is passed on to the frame.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Guard(this, &TDBDocumentContainer::ActivateOrInsert);
        return;
    }
    QFrame::keyPressEvent(event);
}
