/*
 * Opens the program's databases, brings the working one to the current schema and packs it.
 * Construction connects the system and then the buffer database from the settings; the working
 * database follows later, through OpenDataFolder. Each of these connections passes through
 * ConnectDatabase, which notes the working folder in m_dataPath; PackTables starts from that
 * folder to close, reconnect, vacuum and reopen the same database. Other code finds the module
 * through a file-level pointer that the constructor sets and the destructor clears.
 */
#include "passport/main/module_database.h"

#include "framework/routines/utils.h"
#include "framework/settings/config.h"
#include "passport/main/working_schema.h"
#include "platform/ui/modal.h"
#include "platform/ui/slot_guard.h"
#include "platform/ui/wait_cursor.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

#include <exception>

namespace {

TModuleDatabase *g_moduleDatabase = nullptr;

constexpr int PackDialogHelpContext = 610;

} // namespace

TModuleDatabase *ModuleDatabase()
{
    return g_moduleDatabase;
}

TModuleDatabase::TModuleDatabase(QObject *parent)
    : QObject(parent)
    , m_dbFormEdit(std::make_unique<TDatabase>(QStringLiteral("PFormDB"), QStringLiteral("formdb.sqlite")))
    , m_dbSystemTables(std::make_unique<TDatabase>(QStringLiteral("PSystemDB"), QStringLiteral("system.sqlite")))
    , m_dbVelmarod(std::make_unique<TDatabase>(MainDatabaseName(), QStringLiteral("velmarod.sqlite")))
    , m_schemaVersions(WorkingSchemaVersions())
{
    // Set before connecting, so that code running while the databases open already finds the
    // module.
    g_moduleDatabase = this;
    try {
        ModuleDatabaseCreate();
    } catch (const Exception &) {
        // Kept rather than raised, so that a module is always there to ask; start-up reports it.
        m_connectFailure = std::current_exception();
    }
}

TModuleDatabase::~TModuleDatabase()
{
    // With module A created and then B, the pointer names B: destroying A must leave it alone, and
    // destroying B leaves null, not A.
    if (g_moduleDatabase == this)
        g_moduleDatabase = nullptr;
}

void TModuleDatabase::ConnectDatabase(TDatabase *database, const QString &folder, bool create)
{
    // An empty folder leaves an existing connection and m_dataPath as they were.
    if (folder.isEmpty())
        return;
    // Stored before the open, so the folder is known even when opening it throws.
    if (database == m_dbVelmarod.get())
        m_dataPath = folder;
    database->Close();
    database->Open(folder, create);
}

void TModuleDatabase::ModuleDatabaseCreate()
{
    const TVelmarodConfig *config = GetConfig();
    if (!config)
        return;
    // When this throws, the buffer database is not tried; when the buffer database fails, the
    // system one is already connected.
    ConnectDatabase(m_dbSystemTables.get(), config->FolderSystemDB());
    ConnectDatabase(m_dbFormEdit.get(), config->FolderFormDB(), true);
}

void TModuleDatabase::OpenDataFolder(const QString &folder)
{
    ConnectDatabase(m_dbVelmarod.get(), folder);
    // After an empty folder an earlier database may still be connected; testing the folder as well
    // keeps the schema step off it.
    if (folder.isEmpty() || !m_dbVelmarod->Connected())
        return;
    try {
        BringSchemaUp(*m_dbVelmarod, m_schemaVersions);
    } catch (...) {
        // Whatever the schema step throws, the database must not stay connected with tables of the
        // wrong version.
        m_dbVelmarod->Close();
        throw;
    }
}

void TModuleDatabase::SetSchemaVersions(TSchemaVersions versions)
{
    m_schemaVersions = std::move(versions);
}

bool TModuleDatabase::DataReadOnly() const
{
    const TVelmarodConfig *config = GetConfig();
    return (config && config->ReadOnly()) || (m_dbVelmarod->Connected() && m_dbVelmarod->ReadOnly());
}

void TModuleDatabase::StartTransaction()
{
    m_dbVelmarod->StartTransaction();
}

void TModuleDatabase::Commit()
{
    if (m_dbVelmarod->Connected() && m_dbVelmarod->InTransaction())
        m_dbVelmarod->Commit();
}

void TModuleDatabase::Rollback()
{
    if (m_dbVelmarod->Connected() && m_dbVelmarod->InTransaction())
        m_dbVelmarod->Rollback();
}

void TModuleDatabase::SetPackTableChooser(TPackTableChooser chooser)
{
    m_packTableChooser = std::move(chooser);
}

void TModuleDatabase::PackWorkingDatabase()
{
    m_dbVelmarod->Vacuum();
}

void TModuleDatabase::CheckPackTable(const QString &tableName) const
{
    // Only the working database's own file: an attached system table is not ours to pack.
    if (!m_dbVelmarod->TableNames().contains(tableName, Qt::CaseInsensitive))
        DatabaseError(TDbErrorKind::TableMissing, {}, tableName);
}

// Unlike PackTables this neither closes nor reopens anything: the vacuum runs on the current
// connection, and the name only decides whether it runs.
void TModuleDatabase::PackTable(const QString &tableName)
{
    CheckPackTable(tableName);
    PackWorkingDatabase();
}

void TModuleDatabase::ReopenAfterPack(const QString &folder)
{
    m_dbVelmarod->Close();
    if (m_browser)
        m_browser->OpenDatabase(false, folder);
    else
        OpenDataFolder(folder);
}

void TModuleDatabase::PackTables()
{
    if (!m_dbVelmarod->Connected())
        return;
    // A copy, because reconnecting assigns m_dataPath while the folder is still needed for the
    // reopening at the end.
    const QString folder = m_dataPath;
    const QStringList tables = m_dbVelmarod->TableNames();
    const QStringList chosen = m_packTableChooser ? m_packTableChooser(tables) : ChoosePackTables(tables);
    if (chosen.isEmpty())
        return;

    // The windows under the closed dialog are painted before the long wait.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->repaint();
    BeginWaitCursor();
    // Held back instead of passing straight on, so that the wait cursor ends and the database is
    // reopened on the failing path too.
    std::exception_ptr failure;
    try {
        if (m_browser) {
            // Must precede the closing: a waiting tree change is applied while the database is
            // still connected.
            m_browser->RefreshCurrentObject();
            m_browser->CloseDatabase(false);
        }
        // A fresh connection: no dataset of the program holds the file while it is packed.
        ConnectDatabase(m_dbVelmarod.get(), folder);
        // Names are checked again on the new connection, and all of them before the vacuum, so one
        // missing table means nothing is packed. Three chosen tables still cost one vacuum.
        for (const QString &table : chosen)
            CheckPackTable(table);
        PackWorkingDatabase();
    } catch (...) {
        failure = std::current_exception();
    }
    // Ended before the reopening, so an error raised there cannot leave the wait cursor on.
    EndWaitCursor();
    ReopenAfterPack(folder);
    if (failure)
        std::rethrow_exception(failure);
}

QStringList ChoosePackTables(const QStringList &tables)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Упаковка таблиц с данными"));
    dialog.setProperty("HelpContext", PackDialogHelpContext);
    dialog.setSizeGripEnabled(true);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("ListTables"));
    // The boxes start unchecked, so pressing OK at once returns an empty list, which PackTables
    // treats like Cancel.
    for (const QString &table : tables) {
        auto *item = new QListWidgetItem(table, list);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog,
                     [&dialog] { Guard(&dialog, [&dialog] { ShowControlHelp(&dialog); }); });
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(list);
    layout->addWidget(buttons);
    if (ExecModal(&dialog) != QDialog::Accepted)
        return {};
    // The texts are copied out here because the list and its items die with the dialog on return.
    QStringList chosen;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            chosen << list->item(i)->text();
    return chosen;
}

bool IsWorkingDatabaseOpen()
{
    // Asks by alias rather than through ModuleDatabase(), so it needs no module; an alias that
    // yields null counts as closed.
    const TDatabase *database = DatabaseByAlias(MainDatabaseName());
    return database && database->Connected();
}
