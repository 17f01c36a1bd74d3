#pragma once

#include "OrvaneAppCore/Application/AppViewModel.h"
#include "OrvaneAppCore/Stores/DictionaryStore.h"

#include "Dictionary/DictionaryEditorModel.h"

#include "OrvaneAppCore/Stores/StoreListModel.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace orvane {

// The "Ordbok" section: the organisation's entries under a filter, the
// packs, the entry editor, the delete confirmation, export and import, and
// the alerts that report them. Acts only through the dictionary store.
class DictionaryPaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(orvane::AppViewModel* appModel READ appModel WRITE setAppModel NOTIFY storeChanged)
    Q_PROPERTY(orvane::DictionaryStore* store READ store WRITE setStore NOTIFY storeChanged)
    Q_PROPERTY(Filter filter READ filter WRITE setFilter NOTIFY filterChanged)
    Q_PROPERTY(QStringList filterLabels READ filterLabels CONSTANT)
    Q_PROPERTY(bool showsEntryActions READ showsEntryActions NOTIFY filterChanged)
    Q_PROPERTY(Content content READ content NOTIFY contentChanged)
    Q_PROPERTY(QSortFilterProxyModel* entries READ entries CONSTANT)
    Q_PROPERTY(orvane::StoreListModelBase* packs READ packs NOTIFY storeChanged)
    Q_PROPERTY(QString busyMessage READ busyMessage NOTIFY busyMessageChanged)
    Q_PROPERTY(QString actionError READ actionError NOTIFY actionErrorChanged)
    Q_PROPERTY(QString importResultMessage READ importResultMessage NOTIFY importResultMessageChanged)
    Q_PROPERTY(QString pendingDeleteID READ pendingDeleteID NOTIFY pendingDeleteIDChanged)
    Q_PROPERTY(orvane::DictionaryEditorModel* editor READ editor NOTIFY editorChanged)
    Q_PROPERTY(QString editorKey READ editorKey NOTIFY editorChanged)
    Q_PROPERTY(QString proposedExportName READ proposedExportName CONSTANT)

public:
    enum class Filter { All, Terms, Corrections, Packs };
    Q_ENUM(Filter)

    enum class Content {
        // The entries of the filter.
        Entries,
        // The dictionary has entries, none of the chosen kind.
        NoMatch,
        // The first load failed.
        LoadError,
        // Loaded and empty.
        EmptyDictionary,
        // Nothing loaded yet.
        Loading,
        // The packs list, which shows its own empty state.
        PackList,
    };
    Q_ENUM(Content)

    explicit DictionaryPaneModel(QObject* parent = nullptr);

    AppViewModel* appModel() const { return m_appModel; }
    void setAppModel(AppViewModel* model);
    DictionaryStore* store() const { return m_store; }
    void setStore(DictionaryStore* store);

    Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    static QString filterLabel(Filter filter);
    static QStringList filterLabels();
    bool showsEntryActions() const { return m_filter != Filter::Packs; }
    Content content() const;

    QSortFilterProxyModel* entries() { return &m_entries; }
    StoreListModelBase* packs() const;

    const QString& busyMessage() const { return m_busyMessage; }
    const QString& actionError() const { return m_actionError; }
    const QString& importResultMessage() const { return m_importResultMessage; }
    const QString& pendingDeleteID() const { return m_pendingDeleteID; }
    DictionaryEditorModel* editor() const { return m_editor; }
    const QString& editorKey() const { return m_editorKey; }
    // "dictionary-export.json".
    static QString proposedExportName();

    // The pane came on screen: the entries, then the packs.
    Q_INVOKABLE void appear();
    // "Prøv igjen" of the load error state of the filter shown.
    Q_INVOKABLE void retry();

    Q_INVOKABLE void newTerm();
    Q_INVOKABLE void newCorrection();
    Q_INVOKABLE void editEntry(const QString& entryID);
    Q_INVOKABLE void closeEditor();

    Q_INVOKABLE void setEntryEnabled(const QString& entryID, bool isEnabled);
    Q_INVOKABLE void requestDelete(const QString& entryID);
    Q_INVOKABLE void confirmDelete();
    Q_INVOKABLE void cancelDelete();

    Q_INVOKABLE void setPackSubscribed(const QString& packID, bool subscribed);
    // The unfolded contents of a pack: { text, isTerm } per term, then per correction.
    Q_INVOKABLE QVariantList packChips(const QString& packID) const;

    // Fetches the export; exportReady() then asks for a place to save it.
    Q_INVOKABLE void startExport();
    // file is what the save dialog handed back.
    Q_INVOKABLE void saveExport(const QUrl& file);
    Q_INVOKABLE void discardExport();
    Q_INVOKABLE void importFile(const QUrl& file);

    Q_INVOKABLE void clearActionError();
    Q_INVOKABLE void clearImportResult();

Q_SIGNALS:
    void storeChanged();
    void filterChanged();
    void contentChanged();
    void busyMessageChanged();
    void actionErrorChanged();
    void importResultMessageChanged();
    void pendingDeleteIDChanged();
    void editorChanged();
    // The export has arrived: choose where it goes.
    void exportReady();

private:
    void applyFilter();
    void openEditor(const QString& key, DictionaryEditorModel* editor);
    void setBusyMessage(const QString& value);
    void setActionError(const QString& value);
    void setImportResultMessage(const QString& value);
    void setPendingDeleteID(const QString& value);

    static QCoro::Task<void> load(QPointer<DictionaryPaneModel> self, QPointer<DictionaryStore> store);
    // Awaits a store change and words its failure in the error alert.
    static QCoro::Task<void> reportFailure(QPointer<DictionaryPaneModel> self, QCoro::Task<void> change);
    static QCoro::Task<void> runExport(QPointer<DictionaryPaneModel> self, QPointer<DictionaryStore> store);
    static QCoro::Task<void> runImport(QPointer<DictionaryPaneModel> self, QPointer<DictionaryStore> store, QString path);

    QPointer<AppViewModel> m_appModel;
    QPointer<DictionaryStore> m_store;
    Filter m_filter = Filter::All;
    QSortFilterProxyModel m_entries;
    QString m_busyMessage;
    QString m_actionError;
    QString m_importResultMessage;
    QString m_pendingDeleteID;
    QPointer<DictionaryEditorModel> m_editor;
    QString m_editorKey;
    QByteArray m_pendingExport;
};

} // namespace orvane
